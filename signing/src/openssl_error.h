#pragma once

#include <string>
#include <string_view>

namespace qel::signing {

// The diagnostic form of the calling thread's oldest OpenSSL error, `OpenSsl("...")`, or of
// `fallback` when OpenSSL recorded none. Clears the thread's error queue.
std::string take_openssl_error(std::string_view fallback);

}  // namespace qel::signing
