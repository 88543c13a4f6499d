/*
 * Checks the two text forms of SigningError. to_string gives the display form and debug_string a
 * structured form that quotes and escapes strings. Only the Io kind carries a std::error_code.
 */
#include "signing/src/signing_error.h"

#include <gtest/gtest.h>

namespace qel::signing {
namespace {

TEST(SigningErrorTest, DisplayAndDiagnosticForms) {
  struct Case {
    SigningError error;
    std::string_view display, debug;
  };
  const Case k_cases[] = {
      {SigningError::internal(), "internal", "Internal"},
      {SigningError::malformed_signature(), "malformed signature", "MalFormedSignature"},
      {SigningError::io(std::error_code(ENOENT, std::system_category())),
       "io error: No such file or directory (os error 2)",
       "Io(Os { code: 2, message: \"No such file or directory\" })"},
      {SigningError::key_invalid("say \"no\""), "key invalid: say \"no\"",
       "KeyInvalid(\"say \\\"no\\\"\")"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
}

TEST(SigningErrorTest, OnlyIoCarriesACause) {
  auto io = SigningError::io(std::error_code(EACCES, std::system_category()));
  EXPECT_EQ(io.kind(), SigningError::Kind::Io);
  EXPECT_EQ(io.io_error().value(), EACCES);
  // For every other kind, io_error() tests false.
  EXPECT_FALSE(SigningError::key_invalid("x").io_error());
  EXPECT_FALSE(SigningError::internal().io_error());
}

}  // namespace
}  // namespace qel::signing
