// One run of a subcommand: its streams, its options and operands, and the helpers every
// subcommand shares to open the file and to report failures. Exit statuses: 0 success,
// 1 failure or findings, 2 usage.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "vorp/vorp.h"
#include "vorptool/io.h"

namespace vorptool {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// How long an open waits for another holder's lock by default.
inline constexpr std::chrono::nanoseconds kDefaultTimeout{1'000'000'000};

struct Streams {
  Input& in;
  Output& out;
  std::ostream& err;
};

class Run;

// An option of one subcommand that takes no value.
struct Switch {
  const char* name;
  const char* help;
};

// An option of one subcommand that takes a value, with the value it has when not given.
struct Valued {
  const char* name;
  const char* kind;  // as the option list shows it ("levels")
  const char* help;
  const char* defaultValue;
};

struct Command {
  const char* name;
  const char* operands;  // as the usage line shows them
  const char* summary;
  size_t minOperands;
  size_t maxOperands;  // SIZE_MAX: no limit
  int (*run)(Run&);
  std::vector<Switch> switches = {};
  // The operands after the first are names of buckets and keys, read by readName.
  bool names = true;
  std::vector<Valued> values = {};
};

// A bucket or key name as the command line gives it: an argument that begins with a double
// quote is read in the quoted form `ls` prints (base::unquoteString), every other one as
// it is. None for a quoted argument that is not of that form.
std::optional<std::string> readName(std::string_view arg);

// Every subcommand, in the order `vorp help` lists them.
const std::vector<Command>& commands();

// WriteWhole: as Write, but a missing file is built under a temporary name (new_file.h)
// and appears only once the transaction committed.
enum class Access { Read, Write, WriteExisting, WriteWhole };

class Run {
 public:
  Run(const Command& command, std::vector<std::string> args, Streams io,
      vorp::Sys* platform = nullptr);

  // Scans the options (the command's switches and -timeout), counts the operands and reads
  // the names among them (readName); on failure or a request for help writes the usage
  // text and returns false (status 2).
  bool parse();
  // Whether the options ask for help (-h or -help, one or two dashes) before any mistake.
  bool helpAsked();
  // Whether the switch of that name was given.
  bool on(std::string_view name) const;
  // The value of the valued option of that name: as given, else its default.
  const std::string& value(std::string_view name) const;
  // "Usage: vorp NAME [OPTIONS] OPERANDS", the summary, and the option list.
  std::string usage() const;

  // Opens a file read-only under a shared lock, or for writing under an exclusive one
  // (Write creates a missing file). On failure reports it, under the name shownAs if given,
  // and returns nullptr.
  std::unique_ptr<vorp::DB> open(const std::string& path, Access access,
                                 const std::string* shownAs = nullptr);

  // Opens operands[0] (as open does) and runs fn in one transaction, read-only for
  // Access::Read. An error from the open, from fn or its commit (with the note after it),
  // or from a writer's close is reported with the file's name (kFailed); else the run
  // ends with finish.
  int transact(Access access, const std::function<vorp::Error(vorp::Tx&)>& fn, std::string_view note = "");

  // "vorp: FILE: message" on standard error; returns kFailed.
  int fail(const std::string& file, const std::string& message);
  // Flushes standard output; a failed write is reported as the run's failure.
  int finish(int status);
  // The door to the system of the engine and of files the tool writes itself.
  vorp::Sys& platform() const;

  const Command& command;
  std::vector<std::string> operands;
  std::chrono::nanoseconds timeout = kDefaultTimeout;
  Streams io;

 private:
  std::vector<std::string> args_;  // after the command name
  std::vector<cli::Flag> flags_;
  std::vector<std::string> given_;  // switches that are on
  std::vector<std::pair<std::string, std::string>> values_;  // valued options: name, value
  vorp::Sys* platform_;             // nullptr: the real system
  // The message for an open that failed on a file shorter than any database file: its size
  // and the least it needs; none for every other failure.
  std::optional<std::string> tooShort(const std::string& path, const vorp::Error& err) const;
  // transact of WriteWhole on a file that does not exist.
  int transactNew(const std::function<vorp::Error(vorp::Tx&)>& fn, std::string_view note);
};

// The whole program: argv[0] is not read. `vorp help [COMMAND]` and `vorp COMMAND -h`
// print usage on standard output (status 0), `vorp help -h` and `vorp version -h` too;
// `vorp version` and `vorp --version` the name and version.
// Tests pass a platform of their own that fails or stops calls.
int runProgram(const std::vector<std::string>& argv, Streams io, vorp::Sys* platform = nullptr);

}  // namespace vorptool
