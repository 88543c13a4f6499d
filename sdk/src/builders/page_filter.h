#pragma once

#include <map>
#include <string>
#include <variant>

namespace qel {

// The filter parts of the document lists; each holds exactly one alternative.

// The role list.
struct RoleFilter {
  struct Name { std::string value; };
  struct InstanceId { std::string value; };  // bytes
  struct Description { std::string value; };
  struct Labels { std::map<std::string, std::string> value; };
  std::variant<Name, InstanceId, Description, Labels> value;
};

// The role-binding list.
struct RoleBindingFilter {
  struct Name { std::string value; };
  struct Subject { std::string value; };  // bytes: a public key
  struct Description { std::string value; };
  struct Labels { std::map<std::string, std::string> value; };
  std::variant<Name, Subject, Description, Labels> value;
};

// The account-metadata list (and the account list on top of it) knows every alternative; the
// account-set list only `Owner` and `Name`.
struct NameOrOwnerFilter {
  struct Owner { std::string value; };  // bytes: a public key
  struct Name { std::string value; };
  struct PublicName { std::string value; };
  struct Isin { std::string value; };
  struct Dti { std::string value; };
  struct IssuerBankId { std::string value; };
  std::variant<Owner, Name, PublicName, Isin, Dti, IssuerBankId> value;
};

// The same filter under the name the account-metadata list gives it.
using AccountMetadataFilter = NameOrOwnerFilter;

// The bank list has no filter part.
struct NoFilter {};

}  // namespace qel
