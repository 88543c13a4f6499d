/*
 * Interns each distinct descriptor set, keyed by its encoded bytes, into a pool that has its own
 * dynamic message factory. It also maps every record type it hands out back to the pool that owns
 * it. find_record_type builds or reuses the pool under one process-wide mutex and records that
 * owner. new_record looks the owner up to make an empty message, so it accepts only a type that
 * find_record_type returned. The registry maps are allocated on the heap and never deleted, so
 * their pools outlive static destruction.
 */
#include "tests/ledger/record_types.h"

#include <map>
#include <mutex>
#include <string>

#include <google/protobuf/dynamic_message.h>

#include "protos/src/codec.h"

namespace qel::test_support::ledger {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::DynamicMessageFactory;

// Descriptor sets come from clients: a set that does not build is refused, not logged.
class SilentErrors final : public DescriptorPool::ErrorCollector {
 public:
  // Swallows every build error; the caller sees only the null result of BuildFileCollectingErrors.
  void AddError(const std::string&, const std::string&, const google::protobuf::Message*,
                ErrorLocation, const std::string&) override {}
};

struct Pool {
  DescriptorPool pool;
  // Declared after `pool` and built from its address: the pool is constructed before the factory
  // and destroyed after it.
  DynamicMessageFactory factory{&pool};
  // False once any file fails to build; a failed pool stays cached, so the same set is refused
  // again without another build.
  bool built = false;
};

std::mutex& registry_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by the set's encoding; never shrinks (see the header).
std::map<std::string, std::unique_ptr<Pool>>& registry() {
  static auto* pools = new std::map<std::string, std::unique_ptr<Pool>>();
  return *pools;
}

std::map<const Descriptor*, Pool*>& owners() {
  static auto* map = new std::map<const Descriptor*, Pool*>();
  return *map;
}

Pool& intern(const google::protobuf::FileDescriptorSet& set) {
  // operator[] inserts a null entry the first time a set is seen, and the null test below tells a
  // new set from a known one.
  auto& pool = registry()[protos::encode(set)];
  if (!pool) {
    pool = std::make_unique<Pool>();
    pool->built = true;
    // Files arrive dependencies first, as protoc writes them.
    for (const auto& file : set.file()) {
      SilentErrors errors;
      if (pool->pool.BuildFileCollectingErrors(file, &errors) == nullptr) {
        // Files after the failing one are not attempted, and the files built before it stay in the
        // pool.
        pool->built = false;
        break;
      }
    }
  }
  return *pool;
}

}  // namespace

const Descriptor* find_record_type(const google::protobuf::FileDescriptorSet& set,
                                   std::string_view full_name) {
  while (!full_name.empty() && full_name.front() == '.') full_name.remove_prefix(1);
  std::lock_guard lock(registry_mutex());
  Pool& pool = intern(set);
  if (!pool.built) return nullptr;
  const Descriptor* type = pool.pool.FindMessageTypeByName(std::string(full_name));
  // Only found types are recorded, so new_record with any other pointer throws std::out_of_range
  // from at().
  if (type != nullptr) owners()[type] = &pool;
  return type;
}

std::unique_ptr<google::protobuf::Message> new_record(const Descriptor* type) {
  std::lock_guard lock(registry_mutex());
  // The prototype belongs to the factory; New() gives the caller a separately owned empty message
  // of that type.
  return std::unique_ptr<google::protobuf::Message>(owners().at(type)->factory.GetPrototype(type)->New());
}

}  // namespace qel::test_support::ledger
