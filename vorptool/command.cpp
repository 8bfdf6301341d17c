/*
 * Turns an argument vector into one run of a subcommand and holds the steps the subcommands share.
 * runProgram answers help and version itself, looks other names up in the table and calls the
 * function stored there with a Run. That function calls parse first, since parse fills operands
 * and the option callbacks set switches, values and timeout. transact then opens operands[0], runs
 * the given callback in one transaction and ends in fail or finish, whose result becomes the exit
 * status.
 */
#include "vorptool/command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/duration.h"
#include "base/quote.h"
#include "vorp/sys.h"
#include "vorptool/commands.h"
#include "vorptool/new_file.h"

namespace vorptool {

// The table is built on the first call and lives until the program exits, so the pointers find
// returns and the reference a Run keeps stay valid.
const std::vector<Command>& commands() {
  // The two numbers bound the operand count with FILE included: get needs 3, a file, at least one
  // bucket and a key, while delete accepts 2, a file and a bucket. The bare false for compact is
  // Command::names, because its second operand is a path and not a bucket name.
  static const std::vector<Command> all = {
      {"check", "FILE", "Runs the consistency check; prints each finding, or OK.", 1, 1, check},
      {"stats",
       "FILE",
       "Prints how the file uses its pages.",
       1,
       1,
       stats,
       {{"json", "print one JSON object"}}},
      {"ls", "FILE [BUCKET...]",
       "Lists a bucket: buckets with a trailing /, pairs with their value length.", 1, SIZE_MAX,
       ls},
      {"get", "FILE BUCKET... KEY", "Writes a value to standard output.", 3, SIZE_MAX, get},
      {"put",
       "FILE BUCKET... KEY",
       "Stores standard input as a value.",
       3,
       SIZE_MAX,
       put,
       {{"p", "create the buckets of the path that are missing"}}},
      {"delete",
       "FILE BUCKET... [KEY]",
       "Removes a pair, or a bucket with -r.",
       2,
       SIZE_MAX,
       del,
       {{"r", "remove a bucket with everything in it"}}},
      {"dump", "FILE [BUCKET...]", "Writes the file or a bucket as JSON to standard output.", 1, SIZE_MAX, dump},
      {"load", "FILE [BUCKET...]", "Creates what a dump on standard input describes, in one transaction.", 1,
       SIZE_MAX, load, {{"plain", "read the browser's JSON export (X) instead of a dump"}}},
      {"compact", "SRC DST", "Writes the tree of SRC into a new file DST with full pages.", 2, 2, compact, {},
       false},
      {"du",
       "FILE [BUCKET...]",
       "Prints the size on disk and the pairs of every bucket, largest first.",
       1,
       SIZE_MAX,
       du,
       {{"h", "sizes in B, KiB, MiB, GiB"}, {"json", "print one JSON array"}},
       true,
       {{"d", "levels", "list buckets down to this many levels below", "1"}}},
  };
  return all;
}

namespace {

std::string programUsage() {
  std::string s = "Usage: vorp COMMAND [OPTIONS] ARGS\nCommands:\n";
  for (const Command& c : commands()) {
    std::string line = std::string("  ") + c.name + " " + c.operands;
    s += line + "\n    \t" + c.summary + "\n";
  }
  s += "Run \"vorp help COMMAND\" or \"vorp COMMAND -h\" for its options.\n";
  s += "A name that begins with a double quote is read as ls prints it (see vorp(1)).\n";
  s += "Run \"vorp version\" or \"vorp --version\" for the version.\n";
  return s;
}

constexpr const char* kHelpUsage =
    "Usage: vorp help [COMMAND]\nPrints the commands, or the usage and options of one.\n";
constexpr const char* kVersionUsage =
    "Usage: vorp version\nPrints the program's name and version.\n";

const Command* find(const std::string& name) {
  for (const Command& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

// The option list is printed from flags_, which the constructor fills, so it includes -timeout and
// the defaults without any arguments having been scanned.
std::string Run::usage() const {
  return std::string("Usage: vorp ") + command.name + " [OPTIONS] " + command.operands + "\n" +
         command.summary + "\nOptions:\n" + cli::flagList(flags_);
}

// Builds one flag per table option, plus -timeout, with a callback that stores what the scan
// finds. The callbacks capture this, so a Run must stay where it was constructed: those of a copy
// would still write into the original.
Run::Run(const Command& command, std::vector<std::string> args, Streams io, vorp::Sys* platform)
    : command(command), io(io), args_(std::move(args)), platform_(platform) {
  for (const Switch& s : command.switches) {
    std::string name = s.name;
    flags_.push_back({name, "", s.help, "", [this, name](std::string_view v) {
                        bool value = false;
                        cli::parseSwitch(v, value);
                        // Removing the name first keeps it in given_ at most once however often
                        // the callback runs, and lets the last setting win: true followed by false
                        // leaves the switch off.
                        std::erase(given_, name);
                        if (value) given_.push_back(name);
                        return true;
                      }});
  }
  for (const Valued& o : command.values) {
    values_.emplace_back(o.name, o.defaultValue);
    // The callback keeps an index because values_ may reallocate while later options are added,
    // which would leave a pointer or reference dangling.
    const size_t at = values_.size() - 1;
    flags_.push_back({o.name, o.kind, o.help, o.defaultValue, [this, at](std::string_view v) {
                        values_[at].second = std::string(v);
                        return true;
                      }});
  }
  flags_.push_back({"timeout", "duration", "DB file open timeout", base::formatDuration(kDefaultTimeout),
                    [this](std::string_view v) {
                      auto d = base::parseDuration(v);
                      // Text that is not a duration leaves timeout unchanged, and the callback
                      // returns false.
                      if (d) timeout = *d;
                      return d.has_value();
                    }});
}

bool Run::on(std::string_view name) const {
  for (const std::string& g : given_)
    if (g == name) return true;
  return false;
}

std::optional<std::string> readName(std::string_view arg) {
  // Only a leading quote selects the quoted form: a"b is taken as it stands, and an empty argument
  // stays an empty name.
  if (arg.empty() || arg[0] != '"') return std::string(arg);
  return base::unquoteString(arg);
}

const std::string& Run::value(std::string_view name) const {
  for (const auto& [n, v] : values_)
    if (n == name) return v;
  // Static because the function returns a reference, which must outlive the call when no option
  // has that name.
  static const std::string none;
  return none;
}

// runProgram asks this before running the command; otherwise a help request would reach parse,
// which writes usage to standard error and leads to status 2.
bool Run::helpAsked() { return cli::scanFlags(args_, 0, flags_).outcome == cli::ScanOutcome::Help; }

bool Run::parse() {
  cli::FlagScan s = cli::scanFlags(args_, 0, flags_);
  if (s.outcome == cli::ScanOutcome::Done) {
    operands.assign(args_.begin() + long(s.next), args_.end());
    if (operands.size() >= command.minOperands && operands.size() <= command.maxOperands) {
      // Operand 0 is a file path and stays as typed, so reading starts at 1. With names off the
      // loop does not run at all.
      for (size_t i = 1; command.names && i < operands.size(); i++) {
        std::optional<std::string> name = readName(operands[i]);
        if (!name) {
          io.err << "vorp: not a quoted name as ls prints it: " << base::quoteIfUnprintable(operands[i])
                 << '\n' << usage();
          return false;
        }
        operands[i] = std::move(*name);
      }
      return true;
    }
  }
  if (s.error) io.err << s.error.message() << '\n';
  io.err << usage();
  return false;
}

std::unique_ptr<vorp::DB> Run::open(const std::string& path, Access access,
                                    const std::string* shownAs) {
  const std::string& shown = shownAs ? *shownAs : path;
  struct stat st;
  const bool found = ::stat(path.c_str(), &st) == 0;
  // The engine creates a missing file; only a writer asked to may.
  if (!found && access != Access::Write) {
    // errno still holds the reason stat failed, which need not be a missing file.
    fail(shown, std::strerror(errno));
    return nullptr;
  }
  // A reader would map a directory and call it too small.
  if (found && S_ISDIR(st.st_mode)) {
    fail(shown, std::strerror(EISDIR));
    return nullptr;
  }
  vorp::Options o;
  o.Timeout = timeout;
  o.ReadOnly = access == Access::Read;
  o.Platform = platform_;
  auto [db, err] = vorp::DB::Open(path, 0600, &o);
  // Tested before the general case so that the message can say how long the open waited.
  if (err.is(vorp::ErrTimeout)) {
    fail(shown, "locked by another process (waited " + base::formatDuration(timeout) + ")");
    return nullptr;
  }
  if (err) {
    fail(shown, tooShort(path, err).value_or(err.message()));
    return nullptr;
  }
  // db names a part of the returned pair, not a local variable, so a plain return would not move
  // it.
  return std::move(db);
}

std::optional<std::string> Run::tooShort(const std::string& path, const vorp::Error& err) const {
  // The smallest file the engine writes: two meta pages, the free-page list and the top
  // level's leaf, at the page size it gives a new file.
  const int64_t least = 4 * int64_t(platform().pageSize());
  struct stat st;
  // A system error keeps its own message. The order matters too: st may be read only after stat
  // succeeded.
  if (err.kind() == vorp::ErrorKind::system || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size >= least)
    return std::nullopt;
  return "too short for a database file: " + std::to_string(st.st_size) + " bytes, at least " +
         std::to_string(least) + " needed";
}

int Run::transact(Access access, const std::function<vorp::Error(vorp::Tx&)>& fn, std::string_view note) {
  const std::string& file = operands[0];
  struct stat st;
  // lstat looks at the name itself, so a symbolic link to a missing target counts as present. It
  // goes on to open, where stat fails and the error is reported, and the link is not replaced.
  if (access == Access::WriteWhole && ::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
    return transactNew(fn, note);
  std::unique_ptr<vorp::DB> db = open(file, access);
  if (!db) return kFailed;
  if (vorp::Error err = access == Access::Read ? db->View(fn) : db->Update(fn))
    return fail(file, err.message() + std::string(note));
  // A writer's close is where a late write failure shows; the commit stands.
  if (access != Access::Read)
    if (vorp::Error err = db->Close()) return fail(file, err.message());
  return finish(kOk);
}

int Run::transactNew(const std::function<vorp::Error(vorp::Tx&)>& fn, std::string_view note) {
  const std::string& file = operands[0];
  NewFile made(file, platform());
  if (vorp::Error err = made.create()) return fail(file, err.message());
  // The engine takes its own writer lock on it. Should another run's removal of leftovers
  // take it in between, the engine creates it anew, or the placing fails: never a wrong file.
  made.release();
  // Opened under the temporary name, but failures are reported under the name the user gave.
  std::unique_ptr<vorp::DB> db = open(made.temporary(), Access::Write, &file);
  if (!db) return kFailed;
  if (vorp::Error err = db->Update(fn)) return fail(file, err.message() + std::string(note));
  // Placed before the close, under the engine's lock, so that no other run takes it for a leftover.
  if (vorp::Error err = made.place()) return fail(file, err.message() + std::string(note));
  // The file already has its final name here, so a failed close gives kFailed although the file
  // exists.
  if (vorp::Error err = db->Close()) return fail(file, err.message());
  return finish(kOk);
}

vorp::Sys& Run::platform() const { return platform_ ? *platform_ : vorp::Sys::real(); }

int Run::fail(const std::string& file, const std::string& message) {
  // Flushed first so that output written before the failure precedes the message on a shared
  // terminal. The flush result can be ignored, as the status is kFailed anyway.
  io.out.flush();
  io.err << "vorp: " << base::quoteIfUnprintable(file) << ": " << message << '\n';
  return kFailed;
}

int Run::finish(int status) {
  // Output is buffered, so a write failure may show only here; it turns even kOk into kFailed.
  if (!io.out.flush()) {
    io.err << "vorp: standard output: " << io.out.error() << '\n';
    return kFailed;
  }
  return status;
}

int runProgram(const std::vector<std::string>& argv, Streams io, vorp::Sys* platform) {
  if (argv.size() < 2) {
    io.err << programUsage();
    return kUsage;
  }
  const std::string& name = argv[1];
  // help and version are not in the table, but answer -h as every command does.
  const bool helpOnly =
      argv.size() == 3 && cli::scanFlags({argv[2]}, 0, {}).outcome == cli::ScanOutcome::Help;
  if (name == "help" || name == "-h" || name == "-help" || name == "--help") {
    if (argv.size() == 2) {
      io.out.write(programUsage());
      return kOk;
    }
    if (helpOnly) {
      io.out.write(kHelpUsage);
      return kOk;
    }
    const Command* c = find(argv[2]);
    if (!c || argv.size() > 3) {
      io.err << "vorp: no such command: " << base::quoteIfUnprintable(argv[2]) << '\n'
             << programUsage();
      return kUsage;
    }
    // This Run has no arguments and exists only to format the usage text.
    io.out.write(Run(*c, {}, io).usage());
    return kOk;
  }
  if (name == "version" || name == "-version" || name == "--version") {
    if (helpOnly) {
      io.out.write(kVersionUsage);
      return kOk;
    }
    if (argv.size() > 2) {
      io.err << programUsage();
      return kUsage;
    }
    io.out.write("vorp " + std::string(vorp::Version()) + "\n");
    return kOk;
  }
  const Command* c = find(name);
  if (!c) {
    io.err << "vorp: no such command: " << base::quoteIfUnprintable(name) << '\n' << programUsage();
    return kUsage;
  }
  // Drops the program and command names, so the scan starts at the command's first own argument.
  Run r(*c, std::vector<std::string>(argv.begin() + 2, argv.end()), io, platform);
  // Asked for, the usage is the answer: standard output, status 0.
  if (r.helpAsked()) {
    io.out.write(r.usage());
    return r.finish(kOk);
  }
  return c->run(r);
}

}  // namespace vorptool
