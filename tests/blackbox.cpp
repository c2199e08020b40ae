// SPDX-License-Identifier: MIT
// Drives the built program as a user would: standard input, value files in a
// fresh folder, then standard output, standard error, exit status and the
// folder afterwards, all compared byte for byte.
//
// --atlag=PROGRAM (or the environment variable ATLAG) names the program, by
// default the one built beside the suite; --runner=COMMAND (or ATLAG_RUNNER),
// when given, starts it (Wine, say); --sanitized=address (or ATLAG_SANITIZED)
// says that it was built with AddressSanitizer.
// A program whose name ends in .exe is held to Windows' rules where the
// platform decides: line ends, exponent digits, file-name encoding.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string prompt = " Mi a f\xE1jl neve?:";
const std::string result = "az eredm\xE9ny ";
const std::string bad_name = "hibas fajlnev\n";

// What standard output is; stalled: a non-blocking pipe, full until the
// program has taken the first line of its input, then emptied; gone: a pipe
// whose reader takes the prompt and closes it before any input is given,
// with SIGPIPE ignored, as a shell's trap '' PIPE leaves it.
enum class Out { pipe, full, closed, merged, stalled, gone };

// How the program is started: its input, and what its streams are.
struct Call {
  std::string in;          // standard input, `repeat` times over
  std::size_t repeat = 1;  // 0: for ever
  std::string in_file;     // standard input is this file of the folder instead
  bool close_in = false;
  Out out = Out::pipe;
  bool close_err = false;
  bool unprivileged = false;  // as an ordinary user, even when the tests run as root
  bool await_prompt = false;  // give no input before the prompt has arrived
  bool hold_in = false;       // standard input, once written, stays open until the program ends
  bool terminal = false;   // standard input is a terminal, on which `in` is typed a line at a time
  bool next_line = false;  // and once the program has ended, the line its next reader gets is read
  rlim_t address_limit = 0;  // the program's RLIMIT_AS, when not 0
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> vars;  // set in its environment

  // A copy with one field set: what the builders below make.
  template <class T, class V>
  Call with(T Call::*field, V v) const {
    Call c = *this;
    c.*field = std::move(v);
    return c;
  }
  Call output(Out o) const { return with(&Call::out, o); }
  Call no_input() const { return with(&Call::close_in, true); }
  Call no_error() const { return with(&Call::close_err, true); }
  Call as_user() const { return with(&Call::unprivileged, true); }
  Call awaiting() const { return with(&Call::await_prompt, true); }
  Call held() const { return with(&Call::hold_in, true); }
  Call at_terminal() const { return with(&Call::terminal, true); }
  Call times(std::size_t n) const { return with(&Call::repeat, n); }
  Call forever() const { return times(0); }
  Call limited(rlim_t bytes) const { return with(&Call::address_limit, bytes); }
  Call arguments(std::vector<std::string> a) const { return with(&Call::args, std::move(a)); }
  Call with_env(std::string k, std::string v) const {
    Call c = *this;
    c.vars.emplace_back(std::move(k), std::move(v));
    return c;
  }
};

Call typed(std::string in) {
  Call c;
  c.in = std::move(in);
  return c;
}

Call from_file(std::string name) {
  Call c;
  c.in_file = std::move(name);
  return c;
}

struct Seen {
  std::string out, err;
  int status = -1;  // exit status; -1 when killed
  bool timed_out = false;
  long peak_kib = 0;     // peak resident memory
  off_t in_offset = -1;  // where a file on standard input was left
  std::string next;      // at a terminal, the line that its next reader gets
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool windows() {
  const std::string p = env("ATLAG");
  return p.size() >= 4 && p.compare(p.size() - 4, 4, ".exe") == 0;
}

std::string crlf(std::string s) {
  for (std::size_t i = 0; (i = s.find('\n', i)) != std::string::npos; i += 2)
    s.insert(i, 1, '\r');
  return s;
}

// Text mode on Windows writes a line end as CR LF.
std::string line_ends(const std::string& s) { return windows() ? crlf(s) : s; }

// The number as Windows' runtime may write it: the exponent padded to three digits.
std::string three_digit_exponent(const std::string& n) {
  std::size_t e = n.find('e');
  return e == std::string::npos || n.size() - e != 4 ? n
                                                     : n.substr(0, e + 2) + "0" + n.substr(e + 2);
}

// Why a case cannot apply to a Windows program run under Wine, if it cannot.
std::string not_on_windows(const Call& c);

// Why a call cannot be made here, if it cannot: under Wine, or in a sandbox.
std::string not_here(const Call& c);

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Size and FNV-1a hash of a file, read a block at a time.
std::string digest(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::uint64_t h = 14695981039346656037ull, n = 0;
  char b[65536];
  while (in.read(b, sizeof b) || in.gcount() > 0)
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++n)
      h = (h ^ static_cast<unsigned char>(b[i])) * 1099511628211ull;
  return std::to_string(n) + " bytes, FNV-1a " + std::to_string(h);
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file made anew with its mode, rather than given it later: fakeroot's chmod
// keeps a file readable and writable for its real owner, as if for root. The
// umask is lifted for the one call, or 077 would take the others' bits.
void make_file(const fs::path& p, const std::string& bytes, mode_t mode) {
  fs::remove(p);
  mode_t mask = umask(0);
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  umask(mask);
  ASSERT_GE(fd, 0) << p << ": " << std::strerror(errno);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << p;
  close(fd);
}

// A pipe whose ends stay clear of descriptors 0-2, even when the suite itself
// was started with some of them closed.
void make_pipe(int p[2]) {
  ASSERT_EQ(pipe(p), 0);
  for (int i = 0; i < 2; ++i) {
    int hi = fcntl(p[i], F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(hi, 3);
    close(p[i]);
    p[i] = hi;
  }
}

// Fills a pipe, made non-blocking, until a write of even one byte would have
// to wait: how many bytes that took.
std::size_t stuff(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t n = 0;
  const std::string block(65536, 'x');
  for (std::size_t size : {block.size(), std::size_t(1)})
    for (ssize_t put; (put = write(fd, block.data(), size)) > 0;)
      n += static_cast<std::size_t>(put);
  return n;
}

// A terminal for standard input: `terminal` is set to its other end, with no
// echo, and a typist process types `in` on it a line at a time (the
// terminal's end-of-file character, Ctrl-D, ends a piece too), then keeps it
// open until it is ended.
pid_t type_on_terminal(const std::string& in, int& terminal) {
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0)
    return -1;
  terminal = open(ptsname(m), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (terminal < 0 || tcgetattr(terminal, &t) != 0)
    return -1;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(terminal, TCSANOW, &t) != 0)
    return -1;
  pid_t typist = fork();
  if (typist == 0) {
    for (std::size_t i = 0, j; i < in.size(); i = j) {
      j = in.find_first_of("\n"s + static_cast<char>(t.c_cc[VEOF]), i);
      j = j == std::string::npos ? in.size() : j + 1;
      if (write(m, in.data() + i, j - i) != static_cast<ssize_t>(j - i))
        _exit(1);
      usleep(20000);
    }
    pause();
    _exit(0);
  }
  close(m);
  return typist;
}

// The program as an ordinary user may run it: a copy in a folder of its own
// that anyone can enter, since the build tree may sit where uid 65534 cannot.
std::string unprivileged_copy(const std::string& program) {
  static std::string copy;
  if (copy.empty()) {
    std::string dir = (fs::temp_directory_path() / "atlag-bin-XXXXXX").string();
    if (!mkdtemp(dir.data()))
      return "";
    chmod(dir.c_str(), 0755);
    copy = dir + "/atlag";
    fs::copy_file(program, copy);
    chmod(copy.c_str(), 0755);
    std::atexit([] { fs::remove_all(fs::path(copy).parent_path()); });
  }
  return copy;
}

// Becomes an ordinary user, as the kernel sees one: uid and gid 65534, in no
// other group. Gives the call that failed, if one did.
const char* become_ordinary() {
  if (setgroups(0, nullptr) != 0)
    return "setgroups";
  if (setgid(65534) != 0)
    return "setgid";
  if (setuid(65534) != 0)
    return "setuid";
  return nullptr;
}

// Why the program cannot run as an ordinary user, one whom file permissions
// bind, if it cannot: tried once as a run does it. As root the suite becomes
// uid 65534, which a user namespace may leave unmapped, and which fakeroot
// run by root only pretends; a runner is handed the copy by its path.
std::string no_ordinary_user() {
  static const std::string why = [] {
    std::string d = (fs::temp_directory_path() / "atlag-user-XXXXXX").string();
    if (!mkdtemp(d.data()))
      return "no folder to try an ordinary user in: "s + std::strerror(errno);
    chmod(d.c_str(), 0755);
    make_file(fs::path(d) / "read-only", "", 0444);
    bool drop = geteuid() == 0;
    std::string copy = drop && !env("ATLAG_RUNNER").empty()
                           ? unprivileged_copy(fs::absolute(env("ATLAG")).string())
                           : "";
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      return "no pipe: "s + std::strerror(errno);
    pid_t pid = fork();
    if (pid == 0) {
      std::string m;
      const char* failed = nullptr;
      if (chdir(d.c_str()) != 0)
        m = "the folder of the try does not open: "s + std::strerror(errno);
      else if (drop && (failed = become_ordinary()))
        m = "as root the suite cannot become uid 65534: "s + failed + ": " + std::strerror(errno);
      else if (!copy.empty() && access(copy.c_str(), X_OK) != 0)
        m = "uid 65534 cannot reach " + copy + ", which the runner is given by its path";
      else if (open("read-only", O_WRONLY | O_CLOEXEC) >= 0)
        m = "file permissions do not bind the user the program would run as: a file of mode "
            "0444 opens for writing";
      _exit(write(p[1], m.data(), m.size()) == static_cast<ssize_t>(m.size()) ? 0 : 1);
    }
    close(p[1]);
    std::string m;
    char b[512];
    for (ssize_t n; (n = read(p[0], b, sizeof b)) > 0;)
      m.append(b, static_cast<size_t>(n));
    close(p[0]);
    waitpid(pid, nullptr, 0);
    fs::remove_all(d);
    return m;
  }();
  return why;
}

// Why /proc/self/mem cannot be the value file here, if it cannot: the program
// opens a value file for reading and writing, and a sandbox may mount /proc
// read-only, or not at all.
std::string no_proc_mem() {
  static const std::string why = [] {
    int fd = open("/proc/self/mem", O_RDWR | O_CLOEXEC);
    if (fd < 0)
      return "/proc/self/mem does not open for reading and writing: "s + std::strerror(errno);
    close(fd);
    return ""s;
  }();
  return why;
}

// Why /dev/stdin cannot name the program's standard input here, if it cannot:
// it is a link into /proc, which a sandbox may leave unmounted. Tried in a
// child whose standard input is a pipe, since the suite's may be closed.
std::string no_dev_stdin() {
  static const std::string why = [] {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      return "no pipe: "s + std::strerror(errno);
    pid_t pid = fork();
    if (pid == 0)
      _exit(dup2(p[0], 0) == 0 && open("/dev/stdin", O_RDONLY | O_CLOEXEC) >= 0 ? 0 : errno);
    close(p[0]);
    close(p[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    int e = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
    return e ? "/dev/stdin does not open as standard input: "s + std::strerror(e) : ""s;
  }();
  return why;
}

// Why this system cannot give a call what it needs, if it cannot: a build
// sandbox may take away each of these.
std::string not_given(const Call& c) {
  if (c.terminal) {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0)
      return "this system gives no pseudo-terminal: "s + std::strerror(errno);
    close(m);
  }
  if (c.unprivileged)
    return no_ordinary_user();
  if (c.in.rfind("/proc/self/mem", 0) == 0)
    return no_proc_mem();
  if (c.in.rfind("/dev/stdin", 0) == 0)
    return no_dev_stdin();
  return "";
}

class Atlag : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not stop the suite
    ASSERT_FALSE(env("ATLAG").empty())
        << "--atlag=PROGRAM (or ATLAG) must name the program to test";
    std::string d = (fs::temp_directory_path() / "atlag-case-XXXXXX").string();
    ASSERT_NE(mkdtemp(d.data()), nullptr);
    dir = d;
  }
  void TearDown() override { fs::remove_all(dir); }

  Seen run(const Call& r, std::chrono::seconds limit = std::chrono::seconds(20)) {
    Seen seen;
    std::string program = fs::absolute(env("ATLAG")).string();
    bool drop = r.unprivileged && geteuid() == 0, runner = !env("ATLAG_RUNNER").empty();
    if (drop) {
      program = unprivileged_copy(program);
      chmod(dir.c_str(), 0755);
    }
    std::vector<std::string> words;
    if (runner)
      words.push_back(env("ATLAG_RUNNER"));
    words.push_back(program);
    words.insert(words.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (auto& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);

    int file_in = -1;
    if (!r.in_file.empty())
      file_in = open((dir / r.in_file).c_str(), O_RDONLY | O_CLOEXEC);
    pid_t typist = r.terminal ? type_on_terminal(r.in, file_in) : 0;
    if (typist < 0)
      return seen;
    int in[2], out[2], err[2];
    make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    const std::size_t stuffed = r.out == Out::stalled ? stuff(out[1]) : 0;
    pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, r.out == Out::gone ? SIG_IGN : SIG_DFL);
      if (chdir(dir.c_str()) != 0)
        _exit(126);
      dup2(file_in >= 0 ? file_in : in[0], 0);
      dup2(err[1], 2);
      if (r.out == Out::pipe || r.out == Out::stalled || r.out == Out::gone)
        dup2(out[1], 1);
      else if (r.out == Out::merged)
        dup2(err[1], 1);
      else if (r.out == Out::full)
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), 1);
      else
        close(1);
      if (r.close_in)
        close(0);
      if (r.close_err)
        close(2);
      for (auto& [k, v] : r.vars)
        setenv(k.c_str(), v.c_str(), 1);
      // The copy by a descriptor opened while still root, so that no folder
      // above it need be open to uid 65534 (a TMPDIR of mode 0700, say).
      int copy = drop && !runner ? open(program.c_str(), O_PATH | O_CLOEXEC) : -1;
      if (drop && become_ordinary())
        _exit(126);
      rlimit as{r.address_limit, r.address_limit};
      if (r.address_limit && setrlimit(RLIMIT_AS, &as) != 0)
        _exit(126);
      if (copy >= 0)
        fexecve(copy, argv.data(), environ);
      else
        execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Feed standard input and collect both outputs until the program has
    // closed them, or the time limit has passed.
    std::string pending = r.terminal ? "" : r.in;
    std::size_t sent = 1;
    int to = in[1], held = -1;
    if (pending.empty()) {
      close(to);
      to = -1;
    } else {
      fcntl(to, F_SETFL, O_NONBLOCK);
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    if (r.out == Out::stalled) {
      // Once its first line has left the pipe, the program is past its prompt,
      // whose write found no room: only then is there room again.
      std::size_t line = pending.find('\n') + 1;
      if (write(to, pending.data(), line) == static_cast<ssize_t>(line))
        pending.erase(0, line);
      for (int unread = 1; ioctl(to, FIONREAD, &unread) == 0 && unread > 0 &&
                           std::chrono::steady_clock::now() < deadline;)
        usleep(1000);
      char b[65536];
      for (std::size_t left = stuffed; left > 0;) {
        ssize_t n = read(out[0], b, std::min(sizeof b, left));
        if (n <= 0)
          break;
        left -= static_cast<std::size_t>(n);
      }
    }
    int open_outputs = 2;
    while (open_outputs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        seen.timed_out = true;
        kill(pid, SIGKILL);
        break;
      }
      bool await = r.await_prompt || r.out == Out::gone;
      bool may_write = to >= 0 && (!await || seen.out.size() >= prompt.size());
      pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {may_write ? to : -1, POLLOUT, 0}};
      if (poll(p, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
        break;
      std::string* sinks[2] = {&seen.out, &seen.err};
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        char b[65536];
        ssize_t n = read(p[i].fd, b, sizeof b);
        if (n > 0)
          sinks[i]->append(b, static_cast<size_t>(n));
        if (n <= 0 || (i == 0 && r.out == Out::gone && seen.out.size() >= prompt.size())) {
          close(p[i].fd);
          (i == 0 ? out[0] : err[0]) = -1;
          --open_outputs;
        }
      }
      if (p[2].revents) {
        ssize_t n = write(to, pending.data(), pending.size());
        if (n > 0)
          pending.erase(0, static_cast<size_t>(n));
        if (pending.empty() && (r.repeat == 0 || sent++ < r.repeat))
          pending = r.in;
        if (n >= 0 && pending.empty() && r.hold_in) {
          held = to;
          to = -1;
        } else if (n < 0 || pending.empty()) {  // done, or the program no longer reads
          close(to);
          to = -1;
        }
      }
    }
    for (int fd : {to, held, out[0], err[0]})
      if (fd >= 0)
        close(fd);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    if (typist > 0) {
      // One read of a terminal gives one typed line; the typist may still be typing it.
      pollfd line{file_in, POLLIN, 0};
      char b[4096];
      ssize_t n = r.next_line && poll(&line, 1, 5000) == 1 ? read(file_in, b, sizeof b) : 0;
      seen.next.assign(b, n > 0 ? static_cast<size_t>(n) : 0);
      kill(typist, SIGKILL);
      waitpid(typist, nullptr, 0);
      close(file_in);
      file_in = -1;
    }
    seen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    seen.peak_kib = use.ru_maxrss;
    if (file_in >= 0) {
      seen.in_offset = lseek(file_in, 0, SEEK_CUR);
      close(file_in);
    }
    return seen;
  }

  // Every file below the folder, with its bytes and modification time, so that
  // a file written, touched, created or removed shows as a difference. A large
  // file is held as its size and a digest: the suite's own memory stays small,
  // since a child's peak counts what it had before its exec.
  std::map<std::string, std::pair<std::string, long long>> snapshot() {
    std::map<std::string, std::pair<std::string, long long>> s;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
      struct stat st {};
      lstat(e.path().c_str(), &st);
      long long mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
      std::string bytes;
      if (e.is_regular_file())
        bytes = st.st_size < (1 << 20) ? slurp(e.path()) : digest(e.path());
      s[fs::relative(e.path(), dir).string()] = {bytes, mtime};
    }
    return s;
  }

  // A value file dated in the past, so that a write would move its time.
  void put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    fs::create_directories((dir / name).parent_path());
    make_file(dir / name, bytes, mode);
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), old, 0);
  }

  // Peak memory of a run on a one-line file, through the same runner.
  long smallest_kib() {
    static long kib = 0;
    if (kib == 0) {
      put("one", "1\n");
      kib = run(typed("one\n")).peak_kib;
      fs::remove(dir / "one");
    }
    return kib;
  }
};

// ---------------------------------------------------------------------------
// What the file holds decides the number; everything around it stays fixed.

struct ValueCase {
  const char* name;
  std::string file;
  std::string shown;            // the number after the result text
  std::string on_windows = {};  // what Windows' runtime reads instead, where it reads otherwise
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (auto& l : v)
    s += l + "\n";
  return s;
}

class Values : public Atlag, public ::testing::WithParamInterface<ValueCase> {
 protected:
  void expect_average(const std::string& file) {
    put("data.txt", file);
    auto before = snapshot();
    Seen s = run(typed("data.txt\n"));
    EXPECT_FALSE(s.timed_out);
    const ValueCase& c = GetParam();
    const std::string& shown = windows() && !c.on_windows.empty() ? c.on_windows : c.shown;
    if (windows() && s.out == prompt + result + three_digit_exponent(shown))
      SUCCEED() << "the exponent has three digits, as Windows' runtime may write it";
    else
      EXPECT_EQ(s.out, prompt + result + shown);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(snapshot(), before);
  }
};

TEST_P(Values, AverageOfTheFirstTen) { expect_average(GetParam().file); }

// Text mode on Windows reads CR LF as LF; elsewhere the CR ends the number.
TEST_P(Values, CrLfReadsAsLf) { expect_average(crlf(GetParam().file)); }

const std::vector<std::string> one_to_ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};

// The lines from, from + 1, ..., to.
std::string numbers(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i)
    s += std::to_string(i) + "\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    File, Values,
    ::testing::Values(
        ValueCase{"OneToTen", lines(one_to_ten), "5.5"},
        ValueCase{"TenSevensJustBelowSeven", lines(std::vector<std::string>(10, "7")), "7"},
        ValueCase{"TenTimesThreePointThree", lines(std::vector<std::string>(10, "3.3")), "3.3"},
        // A sum kept in float would cancel to 0.
        ValueCase{"TenthsInExtendedPrecision", "3.3\n-3.3\n", "-1.19209e-08"},
        ValueCase{"TenthsInExtendedPrecisionNoFinalLf", "3.3\n-3.3", "-1.19209e-08"},
        // Stored as the float 16777216: the double would give 0.15.
        ValueCase{"ValuesStoredInSinglePrecision", "16777217\n-16777216\n", "0.025"},
        ValueCase{"UnfilledSlotsAreZero", "1\n2\n3\n", "0.6"},
        ValueCase{"UnfilledSlotsAreZeroNoFinalLf", "1\n2\n3", "0.6"},
        ValueCase{"NineLines", lines({"10", "10", "10", "10", "10", "10", "10", "10", "10"}), "9"},
        ValueCase{"EmptyFile", "", "0"},
        ValueCase{"LinesPastTheTenthIgnored",
                  lines(one_to_ten) + lines(std::vector<std::string>(15, "1e30")), "5.5"},
        ValueCase{"LeadingBlanksAndTrailingText", "  7.25 kg\n", "0.725"},
        ValueCase{"CommaEndsTheNumber", "12,5\n", "1.2"},  // the full stop is the decimal point
        ValueCase{"Exponent", "-3e1\n", "-3"},
        ValueCase{"NotNumbersAreZero", "abc\n\n   \n5\n", "0.5"},
        ValueCase{"Third", "3.3333333\n", "0.333333"},
        ValueCase{"SmallestFixed", "0.001\n", "0.0001"},
        ValueCase{"LargestBelowExponent", "9999990\n", "999999"},
        ValueCase{"ExponentNotation", "25000000\n", "2.5e+06"},
        ValueCase{"SmallExponentNotation", "0.0001\n", "1e-05"},
        ValueCase{"NegativeExponentNotation", "-1e-37\n", "-1e-38"},
        ValueCase{"TieGoesToEven", "1234565\n", "123456"},
        ValueCase{"TieCarriesIntoExponent", "9999995\n", "1e+06"},
        ValueCase{"Infinity", "1e39\n", "inf"},  // beyond the range of a float
        ValueCase{"NegativeInfinity", "-1e39\n", "-inf"},
        ValueCase{"InfinitiesOfBothSignsAreNan", "1e39\n-1e39\n", "nan"},
        ValueCase{"InfinityInTheEleventhSlotIgnored", lines(one_to_ten) + "1e39\n", "5.5"},
        // Each kind of white space before a number is read past: 1, 2, 4, 8 show a slot lost.
        // Backspace and shift-out (\016) are not white space, so 16 and 32 count as 0.
        ValueCase{"WhiteSpaceOfEachKind", "\t1\n\v2\n\f4\n\r8\n\b16\n\01632\n", "1.5"},
        ValueCase{"SignPointAndUpperCaseExponent", "+5\n1e+1\n2E1\n.5\n", "3.55"},
        // Windows' runtime reads neither hexadecimal, inf nor nan: each counts as 0.
        ValueCase{"Hexadecimal", "0x1A\n0X1a\n", "5.2", "0"},
        ValueCase{"InfinityAsText", "inf\n-INFINITY\n", "nan", "0"},
        // In text mode on Windows, Ctrl-Z ends the file: what follows it is never read.
        ValueCase{"CtrlZEndsTheFileOnWindows", "1\n2\x1A\n5\n", "0.8", "0.3"},
        // The forms of a number, each as the reader must follow it to its end.
        ValueCase{"ExponentAfterSeveralDigits", "12e1\n1.5e3\n.5e1\n", "162.5"},
        ValueCase{"ZeroLineBeforeAnother", "0\n5\n", "0.5"},  // the 0 of 0x: a LF is no x
        ValueCase{"HexadecimalDigitsAToF", "0xb\n0xF\n0xAp1\n", "4.6", "0"},
        ValueCase{"HexadecimalPointAndExponent", "0x1.8p3\n", "1.2", "0"},
        ValueCase{"ExponentLetterEndsItsLine", "1e\n5\n", "0.6"},  // a LF is no sign
        // A digit that begins a block, in text that the reader drops, is no part of the number.
        ValueCase{"DigitAtABlockStartInDroppedText", "1 " + std::string(65534, 'x') + "2\n", "0.1"},
        // Windows' runtime also takes d for the exponent's e.
        ValueCase{"ExponentAfterD", "1d2\n", "0.1", "10"},
        // Both keep the sign bit, which the C library would write as -nan.
        ValueCase{"NanAsText", "-nan\n-NAN\n", "nan", "0"},
        // Empty lines and lines of white space each fill a slot, so the 5 is the eleventh.
        ValueCase{"BlankLinesFillTheirSlots", "\n\t\n\v\n\f\n\r\n \n\n\n\n\n5\n", "0"},
        // To double it is 1 + 2^-24, a tie that goes to the even float 1; to float, 1 + 2^-23.
        ValueCase{"RoundedToDoubleThenToFloat", "1.0000000596046447753906251\n-1\n", "1.49012e-09"},
        ValueCase{"NegativeZeroesSumToZero", lines(std::vector<std::string>(10, "-0")), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Lines across the reader's blocks, wherever those end: a line of each length
// at and around each power of two from 4 KiB to 128 KiB, ending in each of the
// reader's states, then either the end of the file or a second line, 7.

struct SpanCase {
  const char* name;
  std::string head;  // then `fill` up to the tail, which ends the line
  char fill;
  std::string tail;
  std::string last, then_seven;  // the result when the file ends there, and with "\n7\n" after
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class Span : public Atlag, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(Span, EndsAtEachLength) {
  const SpanCase& c = GetParam();
  for (std::size_t k = 4 << 10; k <= 128 << 10; k *= 2)
    for (std::size_t n = k - 1; n <= k + 1; ++n)
      for (bool seven : {false, true}) {
        std::string line = c.head + std::string(n - c.head.size() - c.tail.size(), c.fill) + c.tail;
        put("data.txt", seven ? line + "\n7\n" : line);
        Seen s = run(typed("data.txt\n"), std::chrono::seconds(10));
        std::string at = std::to_string(n) + " bytes" + (seven ? ", then 7" : "");
        EXPECT_EQ(s.out, prompt + result + (seven ? c.then_seven : c.last)) << at;
        EXPECT_EQ(s.err, "") << at;
        EXPECT_EQ(s.status, 0) << at;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Line, Span,
    ::testing::Values(
        // After a line 1, so that a file that ends in white space still shows a result.
        SpanCase{"WhiteSpace", "1\n", ' ', "", "0.1", "0.8"},
        // Leading zeros: a number as long as the line, whose last digits are 12.
        SpanCase{"Digits", "", '0', "12", "1.2", "1.9"},
        SpanCase{"DroppedText", "5 ", 'x', "", "0.5", "1.2"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The dialogue: how the name is read, which names are refused, and what each
// stream carries, in a folder that must come out of every run unchanged.

struct SessionCase {
  const char* name;
  Call call;
  std::string out, err;
  int status;
  mode_t mode = 0644;  // of data.txt
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class Session : public Atlag, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(Session, Dialogue) {
  const SessionCase& c = GetParam();
  if (std::string why = not_here(c.call); !why.empty()) {
    GTEST_SKIP() << why;
  }
  put("data.txt", lines(one_to_ten), c.mode);  // 5.5
  put("my", "7\n");                            // 0.7
  put("my file.txt", "1\n");
  // Windows takes the name in its ANSI code page; Wine keeps file names in UTF-8.
  put(windows() ? "f\xC3\xA1jl" : "f\xE1jl", "30\n");  // 3
  put("sub/d.txt", "-2\n");                            // -0.2
  put("big", "25000000\n");                            // 2.5e+06
  auto before = snapshot();
  Seen s = run(c.call);
  EXPECT_FALSE(s.timed_out);
  EXPECT_EQ(s.out, line_ends(c.out));
  EXPECT_EQ(s.err, line_ends(c.err));
  EXPECT_EQ(s.status, c.status);
  EXPECT_EQ(snapshot(), before);
}

// sub/d.txt by a path of PATH_MAX - 1 bytes, the longest that Linux opens.
std::string longest_name() {
  std::string n = "sub/d.txt";
  while (n.size() < PATH_MAX - 1)
    n = "./" + n;
  return n;
}

std::string not_on_windows(const Call& c) {
  if (c.unprivileged && geteuid() == 0)
    return "needs an ordinary user: under Wine the program runs as root, and root opens "
           "a file without write permission, as on Linux";
  if (c.out == Out::full)
    return "Windows has no /dev/full";
  if (c.in.rfind("/proc/", 0) == 0)
    return "Windows has no /proc";
  if (c.in.rfind("/dev/stdin", 0) == 0)
    return "Windows has no /dev/stdin";
  if (c.out == Out::closed && c.close_err)
    return "with both closed, Wine's own descriptors take the place of standard output and error";
  if (c.repeat == 1 && c.in.size() > PATH_MAX)  // the name and its line end
    return "Windows' bound on a name is 65536 bytes, not PATH_MAX: a name of PATH_MAX bytes is "
           "not refused for its length there";
  return "";
}

std::string not_here(const Call& c) {
  if (windows() && !not_on_windows(c).empty())
    return not_on_windows(c);
  return not_given(c);
}

INSTANTIATE_TEST_SUITE_P(
    Name, Session,
    ::testing::Values(
        SessionCase{"Plain", typed("data.txt\n"), prompt + result + "5.5", "", 0},
        SessionCase{"NoLineEnd", typed("data.txt"), prompt + result + "5.5", "", 0},
        SessionCase{"RestOfTheLineUnread", typed("   data.txt extra words\n"),
                    prompt + result + "5.5", "", 0},
        SessionCase{"BlankLinesAndWhiteSpaceSkipped", typed("\n\n\t\v\f\r data.txt\n"),
                    prompt + result + "5.5", "", 0},
        SessionCase{"BlankEndsTheName", typed("my file.txt\n"), prompt + result + "0.7", "", 0},
        SessionCase{"HighBytesArePartOfTheName", typed("f\xE1jl\n"), prompt + result + "3", "", 0},
        SessionCase{"RelativePath", typed("sub/d.txt\n"), prompt + result + "-0.2", "", 0},
        SessionCase{"ExponentDigitsSetToTwo",
                    typed("big\n").with_env("PRINTF_EXPONENT_DIGITS", "2"),
                    prompt + result + "2.5e+06", "", 0},
        SessionCase{"ArgumentsIgnored", typed({"data.txt\n"}).arguments({"sub/d.txt", "--help"}),
                    prompt + result + "5.5", "", 0},
        SessionCase{"NulInNameRefused", typed("data.txt\0x\n"s), prompt, bad_name, 2},
        // No platform opens a name this long: it is refused without reading on.
        SessionCase{"EndlessNameRefused", typed(std::string(65536, 'a')).forever(), prompt,
                    bad_name, 2},
        SessionCase{"LongestNameOpens", typed(longest_name() + "\n"), prompt + result + "-0.2", "",
                    0},
        // Refused before it is tried: cut a byte short, it would open sub/d.txt.
        SessionCase{"NameOfPathMaxBytesRefused", typed(longest_name() + "x\n"), prompt, bad_name,
                    2},
        // Only the name is taken from the pipe, so the values come after it.
        SessionCase{"ValuesFromStandardInput", typed("/dev/stdin\n1\n2\n"), prompt + result + "0.3",
                    "", 0},
        SessionCase{"NoExtensionAdded", typed("data\n"), prompt, bad_name, 2},
        SessionCase{"Missing", typed("missing.txt\n"), prompt, bad_name, 2},
        SessionCase{"Directory", typed("sub\n"), prompt, bad_name, 2},
        SessionCase{"EmptyInput", typed(""), prompt, bad_name, 2},
        SessionCase{"OnlyWhiteSpace", typed(" \n\t\n"), prompt, bad_name, 2},
        SessionCase{"ClosedInput", typed("data.txt\n").no_input(), prompt, bad_name, 2},
        SessionCase{"ReadOnlyFileRefused", typed("data.txt\n").as_user(), prompt, bad_name, 2,
                    0444},
        SessionCase{"UnreadableFileRefused", typed("data.txt\n").as_user(), prompt, bad_name, 2,
                    0222},
        SessionCase{"WritableFileAsOrdinaryUser", typed("data.txt\n").as_user(),
                    prompt + result + "5.5", "", 0, 0666}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Streams, Session,
    ::testing::Values(
        // Standard output and error, each a pipe, full, closed or one with the other.
        SessionCase{"PromptBeforeAnyInput", typed("data.txt\n").awaiting(), prompt + result + "5.5",
                    "", 0},
        SessionCase{"MergedSuccess", typed("data.txt\n").output(Out::merged), "",
                    prompt + result + "5.5", 0},
        SessionCase{"MergedFailureInOrder", typed("missing\n").output(Out::merged), "",
                    prompt + bad_name, 2},
        SessionCase{"FullOutputIsAnError", typed("data.txt\n").output(Out::full), "",
                    "irasi hiba\n", 1},
        SessionCase{"ClosedOutputIsAnError", typed("data.txt\n").output(Out::closed), "",
                    "irasi hiba\n", 1},
        // The prompt's write finds a full pipe, which is emptied before the values
        // come: standard output has failed, so no result may follow.
        SessionCase{"NoResultAfterALostPrompt", typed("/dev/stdin\n1\n2\n").output(Out::stalled),
                    "", "irasi hiba\n", 1},
        // The prompt is written and read, then the reader is gone: only the
        // write of the result can fail, and it must say so.
        SessionCase{"ResultToAGoneReader", typed("data.txt\n").output(Out::gone), prompt,
                    "irasi hiba\n", 1},
        // With standard error closed too, the file must not take its place.
        SessionCase{"FullOutputClosedError", typed("data.txt\n").output(Out::full).no_error(), "",
                    "", 1},
        SessionCase{"ClosedOutputAndError", typed("data.txt\n").output(Out::closed).no_error(), "",
                    "", 1},
        SessionCase{"BadNameWinsOverFullOutput", typed("missing\n").output(Out::full), "", bad_name,
                    2},
        SessionCase{"BadNameWinsOverClosedOutput", typed("missing\n").output(Out::closed), "",
                    bad_name, 2},
        // Reading /proc/self/mem fails at once: the program must stop, not loop.
        SessionCase{"ReadErrorReported", typed("/proc/self/mem\n"), prompt, "olvasasi hiba\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Input that never ends or is not a plain file: the program ends when its
// input does, and holds no more of a line than the number that it reads.

constexpr long small_kib = 16 << 10;  // what a run may grow by over the smallest run

// A file of n bytes c between head and tail, dated in the past.
void fill(const fs::path& p, const std::string& head, char c, std::size_t n,
          const std::string& tail) {
  std::ofstream o(p, std::ios::binary);
  o << head;
  const std::string block(1 << 20, c);
  for (; n >= block.size(); n -= block.size())
    o << block;
  o << block.substr(0, n) << tail;
  o.close();
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, p.c_str(), old, 0);
}

// A FIFO "v" and a writer of it that writes its bursts, a moment apart (by
// default 10 and 20 at once), and closes, or with `hold` keeps it open until
// the program has closed it or 10 s have passed. It is dated past 2038, which
// a 32-bit time cannot hold: it must still be taken for a FIFO.
pid_t writer(const fs::path& dir, bool first, std::vector<std::string> bursts = {"10\n20\n"},
             bool hold = false) {
  const std::string v = (dir / "v").string();
  timespec late[2] = {{1LL << 32, 0}, {1LL << 32, 0}};
  if (mkfifo(v.c_str(), 0666) != 0 || utimensat(AT_FDCWD, v.c_str(), late, 0) != 0)
    return -1;
  pid_t w = fork();
  if (w == 0) {
    int fd = -1;
    if (first) {
      fd = open(v.c_str(), O_WRONLY);
    } else {  // only once the program has it open: until then there is no reader
      for (int i = 0;
           i < 2000 && (fd = open(v.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO; ++i)
        usleep(10000);
      if (fd >= 0)
        fcntl(fd, F_SETFL, 0);
    }
    for (std::size_t i = 0; fd >= 0 && i < bursts.size(); ++i) {
      if (i > 0)
        usleep(100000);
      if (write(fd, bursts[i].data(), bursts[i].size()) != static_cast<ssize_t>(bursts[i].size()))
        _exit(1);
    }
    pollfd closed{fd, 0, 0};  // POLLERR once the last reader is gone
    if (hold && fd >= 0 && poll(&closed, 1, 10000) != 1)
      _exit(1);
    _exit(fd >= 0 && close(fd) == 0 ? 0 : 1);
  }
  if (first)  // blocked in its open: no reader yet
    for (int i = 0; i < 500; ++i) {
      std::string stat = slurp("/proc/" + std::to_string(w) + "/stat");
      if (stat.find(") S ") != std::string::npos)
        break;
      usleep(10000);
    }
  return w;
}

struct InputCase {
  const char* name;
  pid_t (*prepare)(const fs::path& dir);  // the files; a process it starts is ended afterwards
  Call call;
  std::string out, err;
  int status;  // -1: still reading at the time limit, when the harness ends it
  int seconds = 20;
  bool fifo = false;
  off_t taken = -1;            // how much of a file on standard input may be read, at most
  const char* next = nullptr;  // at a terminal, what its next reader gets, when this is given
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class Input : public Atlag, public ::testing::WithParamInterface<InputCase> {};

// Why the program's address space cannot be limited here, if it cannot.
std::string no_limit() {
  if (!env("ATLAG_SANITIZED").empty())
    return "AddressSanitizer reserves terabytes of shadow memory: no address-space limit fits it";
  if (!env("ATLAG_RUNNER").empty())
    return "the runner's own address space does not fit the limit";
  return "";
}

// Why an input case cannot apply here, if it cannot.
std::string not_here(const InputCase& c) {
  if (c.fifo && windows())
    return "Wine opens no FIFO as a file";
  if (c.call.terminal && windows())
    return "Wine reads a terminal through a console of its own, which the lines typed here "
           "do not reach: the program waits, reading nothing";
  if (std::string why = not_here(c.call); !why.empty())
    return why;
  return c.call.address_limit ? no_limit() : "";
}

TEST_P(Input, EndsWithItsInput) {
  const InputCase& c = GetParam();
  if (std::string why = not_here(c); !why.empty()) {
    GTEST_SKIP() << why;
  }
  long smallest = smallest_kib();
  pid_t helper = c.prepare ? c.prepare(dir) : 0;
  ASSERT_GE(helper, 0);
  auto before = snapshot();
  Seen s =
      run(c.next ? c.call.with(&Call::next_line, true) : c.call, std::chrono::seconds(c.seconds));
  if (helper > 0) {
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
  }
  if (c.status < 0) {
    EXPECT_TRUE(s.timed_out) << "it ended, with status " << s.status;
    EXPECT_EQ(s.out, prompt);
  } else {  // ended by itself
    EXPECT_FALSE(s.timed_out);
    EXPECT_EQ(s.out, c.out);
    EXPECT_EQ(s.status, c.status);
  }
  EXPECT_EQ(s.err, line_ends(c.err));
  EXPECT_LT(s.peak_kib - smallest, small_kib)
      << "peak " << s.peak_kib << " KiB, smallest " << smallest;
  if (c.taken >= 0) {
    EXPECT_LE(s.in_offset, c.taken);
  }
  if (c.next) {
    EXPECT_EQ(s.next, c.next);
  }
  if (!c.fifo) {  // a FIFO's times move as it is written
    EXPECT_EQ(snapshot(), before);
  }
}

pid_t ten_lines(const fs::path& d) {
  spit(d / "data.txt", lines(one_to_ten));
  return 0;
}

INSTANTIATE_TEST_SUITE_P(
    Special, Input,
    ::testing::Values(
        // Answering from a file leaves what follows the name to the next command.
        InputCase{"AnswerFromAFile",
                  [](const fs::path& d) {
                    spit(d / "data.txt", lines(one_to_ten));
                    spit(d / "answers", "  data.txt\nmore answers\n");
                    return pid_t(0);
                  },
                  from_file("answers"), prompt + result + "5.5", "", 0, 20, false, 11},
        // No platform opens a name this long: it is refused without reading on.
        InputCase{"LongNameRefused",
                  [](const fs::path& d) {
                    fill(d / "answers", "", 'a', 8 << 20, "");
                    return pid_t(0);
                  },
                  from_file("answers"), prompt, bad_name, 2, 20, false, 65537},
        // A line that never ends is read on, in constant memory.
        InputCase{"EndlessLine", nullptr, typed("/dev/zero\n"), "", "", -1, 2},
        InputCase{"BlanksBeforeTheNumber",
                  [](const fs::path& d) {
                    fill(d / "v", "", ' ', 64 << 20, "5\n");
                    return pid_t(0);
                  },
                  typed("v\n"), prompt + result + "0.5", "", 0},
        InputCase{"TextAfterTheNumber",
                  [](const fs::path& d) {
                    fill(d / "v", "5 kg", 'x', 64 << 20, "\n7\n");
                    return pid_t(0);
                  },
                  typed("v\n"), prompt + result + "1.2", "", 0},
        // The digits need more memory than the program may have: a read error, no abort.
        // In 24 MiB no string of 16 MiB can be made, since growing to it holds the old 8 MiB
        // too, so on any link the digits' peak stays near 8 MiB, half the bound.
        InputCase{"NumberBeyondMemory",
                  [](const fs::path& d) {
                    fill(d / "v", "", '1', 64 << 20, "\n");
                    return pid_t(0);
                  },
                  typed("v\n").limited(24 << 20), prompt, "olvasasi hiba\n", 1},
        InputCase{"FifoWriterFirst", [](const fs::path& d) { return writer(d, true); },
                  typed("v\n"), prompt + result + "3", "", 0, 20, true},
        InputCase{"FifoWriterAfter", [](const fs::path& d) { return writer(d, false); },
                  typed("v\n"), prompt + result + "3", "", 0, 20, true},
        // The twentieth line ends the reading, wherever the lines come from: a
        // writer that keeps its end open has its answer as soon as they are in.
        InputCase{"FifoKeptOpen",
                  [](const fs::path& d) {
                    return writer(d, true, {numbers(1, 5), numbers(6, 25)}, true);
                  },
                  typed("v\n"), prompt + result + "5.5", "", 0, 5, true},
        InputCase{"StandardInputKeptOpen", nullptr, typed("/dev/stdin\n" + numbers(1, 25)).held(),
                  prompt + result + "5.5", "", 0, 5},
        // The twentieth line, and not the nineteenth, ends the reading: the next reader gets 21.
        InputCase{"TerminalTwentyLines", nullptr,
                  typed("/dev/stdin\n" + numbers(1, 21)).at_terminal(), prompt + result + "5.5", "",
                  0, 5, false, -1, "21\n"},
        // At a terminal the rest of the typed line goes with the name, and the shell
        // that reads after the program never runs it; a name on its own line takes
        // no more than that line.
        InputCase{"TerminalRestOfTheLineDropped", ten_lines,
                  typed("data.txt extra words\nnext line\n").at_terminal(), prompt + result + "5.5",
                  "", 0, 5, false, -1, "next line\n"},
        InputCase{"TerminalNameAloneLeavesTheNextLine", ten_lines,
                  typed("data.txt\nnext line\n").at_terminal(), prompt + result + "5.5", "", 0, 5,
                  false, -1, "next line\n"},
        // A Tab pressed to complete the name ends the word, not the line: the rest goes too.
        InputCase{"TerminalTabAfterTheName", ten_lines,
                  typed("data.txt\techo INJECTED\nnext line\n").at_terminal(),
                  prompt + result + "5.5", "", 0, 5, false, -1, "next line\n"},
        // The name and a blank, then Ctrl-D twice: the end of the file ends the rest
        // of the line, and the program neither spins on it nor reads on past it.
        InputCase{"TerminalEndOfFileAfterTheName", ten_lines,
                  typed("data.txt \x04\x04next line\n").at_terminal(), prompt + result + "5.5", "",
                  0, 5, false, -1, "next line\n"},
        // Ctrl-D on a line of its own: the end of the file, and so one more, empty, line.
        InputCase{"TerminalEndOfFile", nullptr, typed("/dev/stdin\n1\n2\n3\n\x04").at_terminal(),
                  prompt + result + "0.6", "", 0, 5},
        InputCase{"ReadOnlyFifoRefused",
                  [](const fs::path& d) { return pid_t(mkfifo((d / "v").c_str(), 0444)); },
                  typed("v\n").as_user(), prompt, bad_name, 2, 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A line of 64 MiB that no number can go on with, after each kind of start:
// only the start is kept, so the run fits an address space of 32 MiB (where
// one may be limited) and grows by little. Then a line 5.

struct JunkCase {
  const char* name;
  std::string head;
  char junk;
  std::string shown, on_windows = {};  // Windows' runtime reads neither hexadecimal, inf nor nan
};

void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }

class Junk : public Atlag, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(Junk, OnlyTheStartIsKept) {
  const JunkCase& c = GetParam();
  long smallest = smallest_kib();
  fill(dir / "v", c.head, c.junk, 64 << 20, "\n5\n");
  auto before = snapshot();
  Seen s = run(no_limit().empty() ? typed("v\n").limited(32 << 20) : typed("v\n"));
  EXPECT_FALSE(s.timed_out);
  EXPECT_EQ(s.out, prompt + result + (windows() && !c.on_windows.empty() ? c.on_windows : c.shown));
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.status, 0);
  EXPECT_LT(s.peak_kib - smallest, small_kib)
      << "peak " << s.peak_kib << " KiB, smallest " << smallest;
  EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Line, Junk,
                         ::testing::Values(
                             // No number at all, then the start of each form of one.
                             JunkCase{"Letters", "", 'x', "0.5"},
                             JunkCase{"AfterADigit", "5", 'q', "1"},
                             JunkCase{"AfterAnExponent", "1e5", 'e', "10000.5"},
                             JunkCase{"AfterHexadecimal", "0x1A", 'z', "3.1", "0.5"},
                             JunkCase{"AfterASign", "-", '-', "0.5"},
                             JunkCase{"AfterAPoint", "7.", '.', "1.2"},
                             JunkCase{"InANan", "nan(", 'a', "nan", "0.5"},
                             JunkCase{"AfterInfinity", "infinity", 'y', "inf", "0.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

// Twenty lines and then a terabyte of holes: a reader that went on past the
// table would never finish, or run out of memory.
TEST_F(Atlag, ReadingStopsWhenTheTableIsFull) {
  put("big.txt", lines(one_to_ten) + lines(std::vector<std::string>(10, "1e30")));
  fs::resize_file(dir / "big.txt", 1ULL << 40);
  timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (dir / "big.txt").c_str(), old, 0);
  Seen s = run(typed("big.txt\n"), std::chrono::seconds(10));
  EXPECT_FALSE(s.timed_out);
  EXPECT_EQ(s.out, prompt + result + "5.5");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.status, 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "big.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1LL << 40);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    for (auto [flag, var] : {std::pair{"--atlag=", "ATLAG"}, std::pair{"--runner=", "ATLAG_RUNNER"},
                             std::pair{"--sanitized=", "ATLAG_SANITIZED"}})
      if (a.rfind(flag, 0) == 0)
        setenv(var, a.c_str() + std::strlen(flag), 1);
  }
#ifdef ATLAG_BUILT
  if (env("ATLAG").empty()) {
    setenv("ATLAG", ATLAG_BUILT, 1);
#ifdef ATLAG_BUILT_SANITIZED
    setenv("ATLAG_SANITIZED", "address", 1);
#endif
  }
#endif
  // A TMPDIR that names no folder is said once, and /tmp used, as ctest does.
  std::error_code no_folder;
  if (std::string t = env("TMPDIR"); !t.empty() && !fs::is_directory(t, no_folder)) {
    std::string m = "atlag_tests: TMPDIR=" + t + " names no folder: the suite uses /tmp\n";
    setenv("TMPDIR", "/tmp", 1);
    if (write(2, m.data(), m.size()) < 0)
      return 1;
  }
  return RUN_ALL_TESTS();
}
