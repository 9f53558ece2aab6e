#pragma once
// Base64 (RFC 4648, standard alphabet, with padding): the text form of keys
// and signatures.

#include <optional>
#include <string>
#include <string_view>

namespace common {

std::string EncodeBase64(std::string_view bytes);

// The bytes of text, or nullopt unless text is canonical base64: whole
// groups of four, padding only at the end, no white space, and unused bits
// zero (so each byte string has exactly one accepted text).
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace common
