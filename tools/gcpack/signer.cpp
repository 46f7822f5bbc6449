/*
 * Checks the signing options and runs an external tool that writes a signed copy of a file.
 * SignFile passes its options through CheckSignOptions, builds the tool's argument list from them
 * and hands it to Run, which starts the process, feeds it the password and collects what it
 * prints. A failure comes back as false with its text in `why`. On Windows, SignFile starts
 * nothing and only reports where signing is done.
 */
#include "tools/gcpack/signer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace gc {

std::string CheckSignOptions(const SignOptions& options) {
  const bool pair = !options.certificate.empty() || !options.key.empty();
  // `pair` is true as soon as one of --cert and --key is given, so equality here means both forms
  // or neither. With only --cert set this test passes, and the next one catches the missing key.
  if (pair == !options.pkcs12.empty()) return "signing needs either --cert and --key, or --pkcs12";
  if (pair && (options.certificate.empty() || options.key.empty())) return "--cert and --key go together";
  // The error_code overload makes a path that cannot be examined count as missing instead of
  // throwing.
  std::error_code ec;
  for (const std::string* file : {&options.certificate, &options.key, &options.pkcs12})
    if (!file->empty() && !fs::is_regular_file(*file, ec)) return *file + ": no such file";
  if (!options.password_env.empty() && !std::getenv(options.password_env.c_str()))
    return "the environment variable " + options.password_env + " (the key's password) is not set";
  return std::string();
}

#ifdef _WIN32

bool SignFile(const SignOptions&, const fs::path&, const fs::path&, std::string* why) {
  *why = "signing is done by the host-side gcpack (osslsigncode on Debian)";
  return false;
}

#else

namespace {

// Runs the tool with `password` (when given) on its standard input and its standard
// output folded into `messages`. Returns the exit status, or -1 when it cannot start.
int Run(const std::vector<std::string>& arguments, const std::string* password, std::string* messages) {
  int in[2], out[2];
  if (pipe(in) != 0) return -1;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // The child drops its original descriptors after duplicating them; a leftover write end of its
  // own input would keep it from ever seeing end of file.
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // The read loop below ends only once the write ends are closed, so the parent gives up its copy
  // first.
  close(out[1]);
  if (spawned == 0 && password) {
    // A password is far below a pipe's buffer, so this write never waits for the reader.
    ssize_t ignored = write(in[1], password->data(), password->size());
    (void)ignored;
  }
  // Closed with or without a password: a tool that reads its input then gets end of file instead
  // of waiting.
  close(in[1]);
  char buffer[4096];
  // Drained before waitpid, since a tool blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) messages->append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A process ended by a signal has no exit status, so it gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool SignFile(const SignOptions& options, const fs::path& input, const fs::path& output, std::string* why) {
  std::string problem = CheckSignOptions(options);
  if (!problem.empty()) {
    *why = problem;
    return false;
  }
  std::vector<std::string> arguments = {options.tool, "sign", "-h", "sha256"};
  if (!options.pkcs12.empty()) {
    arguments.insert(arguments.end(), {"-pkcs12", options.pkcs12});
  } else {
    arguments.insert(arguments.end(), {"-certs", options.certificate, "-key", options.key});
  }
  std::string password;
  if (!options.password_env.empty()) {
    // CheckSignOptions has already found this variable set, so getenv has a value to return.
    password = std::getenv(options.password_env.c_str());
    arguments.insert(arguments.end(), {"-readpass", "-"});
  }
  if (!options.description.empty()) arguments.insert(arguments.end(), {"-n", options.description});
  if (!options.timestamp_url.empty()) arguments.insert(arguments.end(), {"-ts", options.timestamp_url});
  arguments.insert(arguments.end(), {"-in", input.string(), "-out", output.string()});
  std::error_code ec;
  // An output left from an earlier run goes first; `ec` is ignored because there may be none.
  fs::remove(output, ec);
  std::string messages;
  const int status = Run(arguments, options.password_env.empty() ? nullptr : &password, &messages);
  std::fill(password.begin(), password.end(), '\0');
  if (status != 0) {
    fs::remove(output, ec);
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) messages.pop_back();
    *why = status < 0 ? options.tool + " could not be started (is it installed?)"
                      : options.tool + " failed (exit " + std::to_string(status) + "): " + messages;
    return false;
  }
  return true;
}

#endif

}  // namespace gc
