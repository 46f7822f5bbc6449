// Authenticode signing of a finished installer with osslsigncode (SHA-256). The
// signature goes after the package block, so it covers the program image and the whole
// block; the installer ignores what follows its archive.
#pragma once

#include <filesystem>
#include <string>

namespace gc {

struct SignOptions {
  std::string certificate;   // PEM or DER certificate chain, with `key`
  std::string key;           // private key file
  std::string pkcs12;        // or a PKCS#12 file holding both
  std::string password_env;  // name of the environment variable with the key's password
  std::string timestamp_url; // RFC 3161 time-stamp authority, optional
  std::string description;   // shown by the system's consent prompt, optional
  std::string tool = "osslsigncode";
};

// Why the options cannot sign (missing files, both or neither key form, a password
// variable that is not set); empty when they can.
std::string CheckSignOptions(const SignOptions& options);

// Signs `input` into `output` (which must not be `input`). The password reaches the tool
// on its standard input, never on a command line. False with `why` (the tool's own
// message included) when the tool fails; a partial `output` is removed.
bool SignFile(const SignOptions& options, const std::filesystem::path& input, const std::filesystem::path& output,
              std::string* why);

}  // namespace gc
