// Building the run's context: which source wins for each setting, and every error in the order
// the construction meets them.

#include "qel_cli/src/context/context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "codecs/src/base64.h"
#include "qel_cli/src/context/logging.h"
#include "run_dir.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

using qel::test_support::ScopedEnv;

// Builds a context and returns its address as a string. A construction failure comes back prefixed
// "error: ", while a failing addr() comes back unprefixed, so the expected text shows which of the
// two steps refused.
std::string addr_of(const GlobalOptions& options) {
  auto context = Context::new_from_options(options);
  if (!context) return "error: " + context.error().to_string();
  auto addr = context->addr();
  return addr ? *addr : addr.error().to_string();
}

// Returns the sentinel "<built>" on success so that table cases expecting no error can compare
// against a plain string like the others.
std::string error_of(const GlobalOptions& options) {
  auto context = Context::new_from_options(options);
  return context ? "<built>" : context.error().to_string();
}

GlobalOptions plain_text() {
  GlobalOptions options;
  options.no_tls = true;
  return options;
}

GlobalOptions with_server(std::string server) {
  GlobalOptions options;
  options.server = std::move(server);
  options.no_tls = true;
  return options;
}

// Address precedence: the --server option beats the chosen profile's addr, which beats the
// top-level addr. A profile without its own addr falls back to the top level. The file's top-level
// addr also beats QEL_APP, which is used only when no configuration gives an address.
TEST(ContextTest, AddressSourcesTable) {
  struct Case {
    std::string name;
    std::optional<std::string> server, profile;
    const char* env;
    std::string want;
  };
  // The top level has an address, the staging profile has a usable key and its own address, and
  // the bare profile has a key text "k" but no address.
  const std::string toml = "addr = \"top:1\"\n[profile.staging]\nkey = \"" +
                           encode_base64(new_ed25519_key().der) +
                           "\"\naddr = \"staging:2\"\n[profile.bare]\nkey = \"k\"\n";
  const Case cases[] = {
      {"option wins", "opt:9", "staging", "env:4", "http://opt:9/"},
      {"chosen profile", std::nullopt, "staging", "env:4", "http://staging:2/"},
      {"profile names are exact", std::nullopt, "Staging", "env:4",
       "error: profile \"Staging\" not found in cli_config.toml (profiles: \"bare\", \"staging\")"},
      {"profile without addr", std::nullopt, "bare", nullptr, "http://top:1/"},
      {"top level without a profile", std::nullopt, std::nullopt, "env:4", "http://top:1/"},
  };
  // A fresh RunDir per case keeps one case's files and settings from reaching the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    dir.write("cli_config.toml", toml);
    // A null value, as in the bare case, leaves QEL_APP unset for that case, the same way the
    // later ScopedEnv at the end of the test clears it.
    ScopedEnv env("QEL_APP", c.env);
    GlobalOptions options;
    options.no_tls = true;
    options.server = c.server;
    options.profile = c.profile;
    // The bare profile's key text is not a key: only runs that choose it fail.
    if (c.profile == "bare") {
      // One base64 character carries only 6 bits, so "k" cannot decode to a whole byte. Because
      // the key is decoded while the context is built, choosing this profile fails before any
      // address is asked for.
      EXPECT_EQ(error_of(options), "Encoded text cannot have a 6-bit remainder.");
      continue;
    }
    EXPECT_EQ(addr_of(options), c.want);
  }
  // A RunDir with no cli_config.toml, so QEL_APP is the only address source left.
  RunDir dir;
  ScopedEnv env("QEL_APP", "env:4");
  EXPECT_EQ(addr_of(plain_text()), "http://env:4/");
  ScopedEnv none("QEL_APP", nullptr);
  // This error has no "error: " prefix: construction succeeds without any address, and only addr()
  // reports it missing.
  EXPECT_EQ(addr_of(GlobalOptions{}), "server addr missing");
}

// The given host:port is kept and "/" is appended. no_tls picks http, and leaving it unset picks
// https.
TEST(ContextTest, EndpointSchemes) {
  RunDir dir;
  EXPECT_EQ(addr_of(with_server("host:8443")), "http://host:8443/");
  GlobalOptions tls;
  tls.server = "host:8443";
  EXPECT_EQ(addr_of(tls), "https://host:8443/");
}

// Signer precedence: key file, then the chosen profile's key, then the top-level key, then
// QEL_SIGNING_KEY. Every key is distinct, so the public key and raw DER show which source won. The
// profile key is P-256 to show that a non-Ed25519 key is accepted from a profile.
TEST(ContextTest, SignerSourcesTable) {
  const TestKey file_key = new_ed25519_key();
  const TestKey profile_key = new_p256_key();
  const TestKey top_key = new_ed25519_key();
  const TestKey env_key = new_ed25519_key();
  struct Case {
    std::string name;
    bool key_file;
    std::optional<std::string> profile;
    bool top_level;
    const TestKey* want;
  };
  const Case cases[] = {
      {"key file first", true, "p", true, &file_key},
      {"then the chosen profile", false, "p", true, &profile_key},
      {"then the top level", false, std::nullopt, true, &top_key},
      {"then the environment", false, std::nullopt, false, &env_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDir dir;
    std::string toml = "[profile.p]\nkey = \"" + encode_base64(profile_key.der) + "\"\n";
    // The top-level key is put in front of [profile.p] because, in TOML, a key written after a
    // table header belongs to that table.
    if (c.top_level) toml = "key = \"" + encode_base64(top_key.der) + "\"\n" + toml;
    dir.write("cli_config.toml", toml);
    // The environment key is set in every case, so it must lose to each of the other sources and
    // wins only in the last case.
    ScopedEnv env("QEL_SIGNING_KEY", encode_base64(env_key.der).c_str());
    GlobalOptions options;
    options.profile = c.profile;
    if (c.key_file) options.key_file = dir.write("key.der", file_key.der);
    auto context = Context::new_from_options(options);
    ASSERT_TRUE(context) << context.error().to_string();
    auto signer = context->signer();
    ASSERT_TRUE(signer);
    EXPECT_EQ(signer->public_key(), c.want->public_key);
    // raw_key() gives back the same DER bytes the source held, not a re-encoding of them.
    EXPECT_EQ(context->raw_key(), c.want->der);
    EXPECT_TRUE(context->local_keys());
  }
}

// Having no key at all does not stop construction. Only signer() and raw_key() report the absence,
// and only when they are asked. The context id defaults to empty.
TEST(ContextTest, NoSignerIsNoError) {
  RunDir dir;
  auto context = Context::new_from_options(GlobalOptions{});
  ASSERT_TRUE(context);
  EXPECT_EQ(context->signer().error().to_string(), "signer missing");
  EXPECT_EQ(context->raw_key().error().to_string(), "raw key missing");
  EXPECT_TRUE(context->local_keys());
  EXPECT_EQ(context->context_id(), "");
  EXPECT_FALSE(context->http());
}

TEST(ContextTest, PrehashedKeyFile) {
  RunDir dir;
  GlobalOptions options;
  options.key_file = dir.write("key.der", new_ed25519_key().der);
  // The lowercase name "ed25519ph" turns an Ed25519 key into a prehashed signer using SHA-512. The
  // error table shows that other spellings are refused.
  options.key_algorithm = "ed25519ph";
  auto context = Context::new_from_options(options);
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_EQ(context->signer()->algorithm(), signing::Signature::ED25519_PH_SHA_512);
}

TEST(ContextTest, KeyFileFromAPipe) {
  // As `--key-file <(command)` hands it over: the key arrives when its writer writes it.
  RunDir dir;
  const std::string fifo = (dir.path() / "key.pipe").string();
  // Opening a FIFO blocks until both of its ends are open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TestKey key = new_ed25519_key();
  // The writer has its own thread because reading and writing the FIFO from one thread would block
  // forever. The writer is joined only after construction, so the whole key must have been read
  // inside new_from_options.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << key.der; });
  GlobalOptions options;
  options.key_file = fifo;
  auto context = Context::new_from_options(options);
  writer.join();
  ASSERT_TRUE(context) << context.error().to_string();
  EXPECT_EQ(context->signer()->public_key(), key.public_key);
}

// With no profile chosen, the top-level ca_cert is used and profile p's value is ignored. Profile
// p's bad key "k" is never decoded for the same reason. An explicit --ca-cert overrides the file.
// plain_text() keeps top.pem from being read, so the file does not need to exist.
TEST(ContextTest, CaCertSources) {
  RunDir dir;
  dir.write("cli_config.toml",
            "ca_cert = \"top.pem\"\n[profile.p]\nkey = \"k\"\nca_cert = \"no\"\n");
  auto from_file = Context::new_from_options(plain_text());
  ASSERT_TRUE(from_file);
  EXPECT_EQ(from_file->ca_cert(), "top.pem");
  GlobalOptions option = plain_text();
  option.ca_cert = "opt.pem";
  auto from_option = Context::new_from_options(option);
  ASSERT_TRUE(from_option);
  EXPECT_EQ(from_option->ca_cert(), "opt.pem");
}

// The context id is decoded from hex with either letter case accepted. An empty text gives the
// same empty id as no option at all. An odd digit count, such as "abc" with 3 digits, is refused
// before any character is checked.
TEST(ContextTest, ContextIdTable) {
  struct Case {
    std::optional<std::string> text;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"0A0b", std::string("\x0a\x0b", 2)},
      {"abc", "error: Invalid hex string for context_id: Odd number of digits"},
      {"zz", "error: Invalid hex string for context_id: Invalid character 'z' at position 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    RunDir dir;
    GlobalOptions options;
    options.context_id = c.text;
    auto context = Context::new_from_options(options);
    EXPECT_EQ(context ? context->context_id() : "error: " + context.error().to_string(), c.want);
  }
}

// Each case sets up more than one fault, or a fault next to a later step, and expects only the
// fault met first. The order is: configuration file, key file read, key algorithm, key decoding,
// Vault algorithm, address, CA file, and context id last.
TEST(ContextTest, ErrorsInTheOrderOfConstruction) {
  RunDir dir;
  const std::string ed = dir.write("ed.der", new_ed25519_key().der);
  const std::string p256 = dir.write("p256.der", new_p256_key().der);
  const std::string junk = dir.write("junk.der", "not a key");
  const std::string missing = (dir.path() / "missing.der").string();
  struct Case {
    std::string name;
    std::string toml;
    GlobalOptions options;
    std::string want;
  };
  // Applies a setter lambda to default options so each table row can set just the fields it needs.
  const auto options = [](auto set) {
    GlobalOptions o;
    set(o);
    return o;
  };
  const Case cases[] = {
      {"configuration before the key file",
       "addr =", options([&](auto& o) { o.key_file = missing; }),
       "Error while parsing key-value pair: encountered end-of-file at line 1 column 7 in "
       "cli_config.toml"},
      {"missing key file", "", options([&](auto& o) { o.key_file = missing; }),
       "file not found: " + missing},
      {"missing key file before the algorithm", "", options([&](auto& o) {
         o.key_file = missing;
         o.key_algorithm = "ED25519PH";
       }),
       "file not found: " + missing},
      {"algorithm after the file is read", "", options([&](auto& o) {
         o.key_file = ed;
         // Only the exact lowercase "ed25519ph" is accepted, and it is checked only after the key
         // file has been read.
         o.key_algorithm = "ED25519PH";
       }),
       "invalid value 'ED25519PH' for --key-algorithm: only 'ed25519ph' is supported"},
      {"P-256 with ed25519ph", "", options([&](auto& o) {
         o.key_file = p256;
         o.key_algorithm = "ed25519ph";
       }),
       "P256 key is incompatible with --key-algorithm ed25519ph"},
      // The signing library words an unusable key as an internal failure, logged where it happens.
      {"key file that is no key", "", options([&](auto& o) { o.key_file = junk; }), "internal"},
      {"key text that is no base64", "key = \"@@@@\"\n", GlobalOptions{},
       "Invalid byte 64, offset 0."},
      {"key text the file gives as a boolean", "key = true\n", GlobalOptions{}, "internal"},
      {"Vault algorithm before any request", "", options([&](auto& o) {
         // The Vault algorithm is refused while the context is built, before any request is made
         // to vault_addr. The error shows the name in lower case.
         o.vault_addr = "http://127.0.0.1:1";
         o.vault_token = "t";
         o.vault_key_name = "k";
         o.vault_algorithm = "RSA";
       }),
       "unsupported vault algorithm: rsa"},
      {"signer before the address", "", options([&](auto& o) {
         o.key_file = missing;
         // A signer fault is reported before an address fault.
         o.server = "https://h";
       }),
       "file not found: " + missing},
      {"address with a scheme", "", options([](auto& o) { o.server = "https://h"; }),
       "invalid uri character"},
      {"address with a path", "", options([](auto& o) { o.server = "h:1/x"; }),
       "invalid uri character"},
      {"address with a bad port", "", options([](auto& o) { o.server = "h:x"; }), "invalid port"},
      {"address with two colons", "", options([](auto& o) { o.server = "h:1:2"; }),
       "invalid authority"},
      {"empty address", "", options([](auto& o) { o.server = ""; }), "empty string"},
      {"missing CA file with TLS", "", options([](auto& o) {
         // These options leave no_tls unset, so TLS is on and the CA file must be readable.
         o.server = "h:1";
         o.ca_cert = "nope.pem";
       }),
       "failed to read CA cert file: nope.pem"},
      {"CA file that is no certificate", "", options([&](auto& o) {
         o.server = "h:1";
         o.ca_cert =
             dir.write("bad.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
       }),
       "invalid certificate in CA cert file " + (dir.path() / "bad.pem").string() +
           ": error:068000A8:asn1 encoding routines::wrong tag"},
      {"address before the context id", "", options([](auto& o) {
         // A bad address is reported before a bad context id. With no address problem, "z" is
         // refused as an odd digit count before its character is checked.
         o.server = "h/";
         o.context_id = "z";
       }),
       "invalid uri character"},
      {"context id last", "", options([](auto& o) { o.context_id = "z"; }),
       "Invalid hex string for context_id: Odd number of digits"},
  };
  // All cases share one directory, so the key files written above stay in place while each case
  // overwrites cli_config.toml. An empty text gives an empty file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("cli_config.toml", c.toml);
    EXPECT_EQ(error_of(c.options), c.want);
  }
}

// With no_tls set, a CA path that does not exist is never opened, so construction succeeds.
TEST(ContextTest, NoTlsReadsNoCaFile) {
  RunDir dir;
  GlobalOptions options = with_server("h:1");
  options.ca_cert = "nope.pem";
  EXPECT_EQ(error_of(options), "<built>");
}

// Asking for debug output leaves an existing SPDLOG_LEVEL alone and lets it keep filtering. Only
// when the variable is unset does construction set it to "debug". turn_logging_off() then silences
// debug output again.
TEST(ContextTest, VerboseLeavesAFilterOfTheEnvironment) {
  RunDir dir;
  {
    ScopedEnv filter("SPDLOG_LEVEL", "warn");
    GlobalOptions options;
    options.verbose = LogLevel::Debug;
    ASSERT_TRUE(Context::new_from_options(options));
    EXPECT_STREQ(::getenv("SPDLOG_LEVEL"), "warn");
    EXPECT_FALSE(should_log_debug("qel::commands::top_level_cmds"));
  }
  GlobalOptions options;
  options.verbose = LogLevel::Debug;
  ASSERT_TRUE(Context::new_from_options(options));
  EXPECT_STREQ(::getenv("SPDLOG_LEVEL"), "debug");
  EXPECT_TRUE(should_log_debug("qel::commands::top_level_cmds"));
  turn_logging_off();
  EXPECT_FALSE(should_log_debug("qel::commands::top_level_cmds"));
}

}  // namespace
}  // namespace qel::cli
