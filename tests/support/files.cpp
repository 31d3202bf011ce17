/*
 * Runs programs and shell lines for tests and returns their exit codes and output, on POSIX
 * systems, on Windows and for a Windows build under Wine. Output goes to files in a scratch
 * directory made on first use; they are read back after the run and then deleted. Shell lines go
 * through run_command, which under Wine passes them to the Linux shell after host_command has
 * rewritten the drive paths. run_program starts a program without a shell, with the environment
 * that child_environment puts together.
 */
#include "tests/support/files.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cwchar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace testsupport {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, just like an empty one. Binary mode leaves
// line ends as they were written.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty path is the sign of failure; callers have to test for it.
fs::path make_temp_dir(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  // Two 32-bit draws form the 64-bit seed, so that test programs running side by side are unlikely
  // to pick the same names.
  std::random_device rd;
  std::mt19937_64 gen((static_cast<unsigned long long>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(gen()));
    const fs::path p = base / (prefix + name);
    // create_directory is false when the name exists: try another.
    if (fs::create_directory(p, ec)) return p;
    // An error other than an existing name, such as an unwritable parent, would come back on the
    // next attempt too.
    if (ec) return {};
  }
  return {};
}

namespace {

// Files the bridge makes for itself, removed when the program ends.
struct Scratch {
  std::mutex lock;
  fs::path dir;
  // Atomic because file() counts up outside the lock.
  std::atomic<unsigned> next{0};
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  // Returns a new name without creating the file. The counter makes it unique, as in "0.out"
  // followed by "1.err". The path is empty when no directory could be made, and the next call
  // tries again.
  fs::path file(const char* what) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (dir.empty()) dir = make_temp_dir("tarnvik-cmd-");
    }
    if (dir.empty()) return {};
    return dir / (std::to_string(next++) + what);
  }
};

Scratch& scratch() {
  // Constructed by the first caller; its destructor clears the directory at normal program exit.
  static Scratch s;
  return s;
}

// The environment a started program gets: `inherited` less the names that
// start with one of `drop` or are set in `env`, then `env`.
template <class Str, class Eq>
std::vector<Str> child_environment(const std::vector<Str>& inherited, const std::vector<Str>& env,
                                   const std::vector<Str>& drop, Eq same) {
  // The search for '=' starts at the second character because Windows keeps entries such as
  // "=C:=C:\dir", whose name is "=C:". An entry without '=' counts as a name in full.
  const auto name_of = [](const Str& entry) { return entry.substr(0, entry.find('=', 1)); };
  std::vector<Str> out;
  for (const Str& e : inherited) {
    const Str name = name_of(e);
    bool keep = true;
    // Names in drop are prefixes: "FOO" removes FOO and FOOBAR alike.
    for (const Str& d : drop)
      if (name.size() >= d.size() && same(name.substr(0, d.size()), d)) keep = false;
    for (const Str& v : env)
      if (same(name_of(v), name)) keep = false;
    if (keep) out.push_back(e);
  }
  // Added after the filtering, so a name set in env reaches the program even when drop covers it.
  out.insert(out.end(), env.begin(), env.end());
  return out;
}

// Removes just the '\r' directly before a '\n': a lone one stays, and "a\r\r\n" becomes "a\r\n".
std::string unix_lines(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Reads and removes the files a started program wrote.
void collect(ProgramRun& r, const fs::path& out, const fs::path& err) {
  // Errors from removing are ignored; a file left here goes with the scratch directory.
  std::error_code ec;
  r.out = unix_lines(read_file(out));
  r.err = unix_lines(read_file(err));
  fs::remove(out, ec);
  fs::remove(err, ec);
}

}  // namespace

#ifdef _WIN32

namespace {

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

using UnixName = char*(__cdecl*)(const wchar_t*);
using Spawn = LONG(WINAPI*)(char* const* argv, int wait);

// Looked up at run time because plain Windows does not have these exports and a normal import
// would keep the program from loading there. Null means that the module is not loaded or lacks the
// name.
template <class F>
F wine_export(const wchar_t* module, const char* name) {
  const HMODULE m = GetModuleHandleW(module);
  return m == nullptr ? nullptr : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// The Linux folder behind a drive ("C" -> ".../dosdevices/c:/"), with its
// slash; empty when Wine knows no such drive.
std::string drive_root(char drive) {
  static std::mutex lock;
  static std::map<char, std::string> roots;
  static const UnixName to_unix = wine_export<UnixName>(L"kernel32.dll", "wine_get_unix_file_name");
  // Makes "c" and "C" share one cache entry.
  drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
  std::lock_guard<std::mutex> g(lock);
  if (auto it = roots.find(drive); it != roots.end()) return it->second;
  std::string root;
  if (to_unix != nullptr) {
    const wchar_t dos[] = {static_cast<wchar_t>(drive), L':', L'\\', 0};
    if (char* u = to_unix(dos)) {
      root = u;
      // Wine allocates the returned name on the process heap, so it has to be freed there.
      HeapFree(GetProcessHeap(), 0, u);
      if (!root.empty() && root.back() != '/') root += '/';
    }
  }
  // An unknown drive is stored as an empty string as well, so Wine is asked once per drive.
  roots[drive] = root;
  return root;
}

// The Linux name of one Windows path; the path unchanged when its drive is
// not known.
std::string linux_path(const std::string& win) {
  // Takes only absolute drive paths; "C:x", relative and network paths come back unchanged.
  if (win.size() < 3 || !std::isalpha(static_cast<unsigned char>(win[0])) || win[1] != ':' ||
      (win[2] != '\\' && win[2] != '/'))
    return win;
  std::string out = drive_root(win[0]);
  if (out.empty()) return win;
  // Starts behind "C:\" because the root already ends in a slash: with the root "/r/", "C:\a\b"
  // becomes "/r/a/b".
  for (std::size_t k = 3; k < win.size(); ++k) out += win[k] == '\\' ? '/' : win[k];
  return out;
}

// Nothing is expanded inside single quotes in sh. A quote in the text closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Without Wine's own spawn call: `start /unix` runs the shell but neither
// waits for it nor passes its exit code on, so the script leaves the code
// in a file, renamed into place once complete.
int run_started(const std::string& line) {
  const fs::path script = scratch().file(".sh"), status = scratch().file(".status");
  if (script.empty()) return -1;
  const std::string part = linux_path(status.string() + ".part"), done = linux_path(status.string());
  {
    std::ofstream out(script, std::ios::binary);
    // The line runs in a shell of its own, so an "exit" in it ends that shell and the script still
    // goes on to write the status.
    out << "/bin/sh -c " << sh_quote(line) << " </dev/null\n"
        << "echo $? > " << sh_quote(part) << "\nmv " << sh_quote(part) << ' ' << sh_quote(done) << '\n';
    if (!out) return -1;
  }
  const std::string start = "start /unix /bin/sh " + linux_path(script.string());
  if (std::system(start.c_str()) != 0) return 127;
  std::error_code ec;
  // The wait doubles from 1 ms through 2, 4, 8 and 16 to 32 and stays there: short commands return
  // quickly and long ones cost little polling.
  auto pause = std::chrono::milliseconds(1);
  while (!fs::exists(status, ec)) {
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  const int code = std::atoi(read_file(status).c_str());
  fs::remove(script, ec);
  fs::remove(status, ec);
  return code;
}

}  // namespace

bool under_wine() {
  static const bool wine = wine_export<void (*)()>(L"ntdll.dll", "wine_get_version") != nullptr;
  return wine;
}

std::string host_command(const std::string& cmd) {
  if (!under_wine()) return cmd;
  std::string out;
  std::size_t i = 0;
  while (i < cmd.size()) {
    // The letter must not continue a name: in "abc:/x" the c follows another letter and is no
    // drive.
    const bool path_start = i + 2 < cmd.size() && std::isalpha(static_cast<unsigned char>(cmd[i])) &&
                            cmd[i + 1] == ':' && (cmd[i + 2] == '\\' || cmd[i + 2] == '/') &&
                            (i == 0 || !is_name_char(cmd[i - 1]));
    if (!path_start || drive_root(cmd[i]).empty()) {
      out += cmd[i++];
      continue;
    }
    // A quoted path runs to its closing quote (it may hold spaces); a bare
    // one to the next blank or shell operator.
    const char quote = i > 0 && (cmd[i - 1] == '\'' || cmd[i - 1] == '"') ? cmd[i - 1] : 0;
    std::size_t end = i + 3;
    while (end < cmd.size()) {
      const char c = cmd[end];
      if (quote != 0 ? c == quote
                     : std::isspace(static_cast<unsigned char>(c)) != 0 ||
                           std::string_view("'\";|&<>()`").find(c) != std::string_view::npos)
        break;
      ++end;
    }
    out += linux_path(cmd.substr(i, end - i));
    i = end;
  }
  return out;
}

int run_command(const std::string& cmd) {
  if (!under_wine()) return std::system(cmd.c_str());
  // The shell starts in this program's folder: Wine does not move its own
  // Linux working folder along with the Windows one.
  std::error_code ec;
  const std::string here = linux_path(fs::current_path(ec).string());
  const std::string line = (ec || here.empty() ? std::string() : "cd " + sh_quote(here) + " 2>/dev/null; ") +
                           host_command(cmd);
  static const Spawn spawn = wine_export<Spawn>(L"ntdll.dll", "__wine_unix_spawnvp");
  if (spawn == nullptr) return run_started(line);
  // A shell around the shell: a line that ends in a signal still gives
  // 128 + n, which Wine's call would fold into one failure code.
  std::string sh = "/bin/sh", dash_c = "-c", text = "/bin/sh -c " + sh_quote(line);
  char* argv[] = {sh.data(), dash_c.data(), text.data(), nullptr};
  const LONG r = spawn(argv, 1);
  // Anything outside 0..255 is Wine's own failure to start the shell.
  return r >= 0 && r <= 255 ? static_cast<int>(r) : 127;
}

namespace {

std::wstring widen(const std::string& s) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (s.empty()) return {};
  // The first call only measures; the second fills a buffer of that size.
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument quoted as the C runtime splits a command line again.
void append_argument(std::wstring& line, const std::wstring& a) {
  if (!line.empty()) line += L' ';
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += a;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    for (; i < a.size() && a[i] == L'\\'; ++i) ++slashes;
    if (i == a.size()) {
      line.append(2 * slashes, L'\\');  // doubled before the closing quote
      break;
    }
    // Backslashes are special only before a quote: there n of them become 2n + 1, elsewhere they
    // stay n. The argument a\"b is written as "a\\\"b".
    line.append(a[i] == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    line += a[i];
  }
  line += L'"';
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::vector<std::string>& drop) {
  ProgramRun r;
  const fs::path out = scratch().file(".out"), err = scratch().file(".err");
  if (out.empty()) return r;
  std::wstring line;
  append_argument(line, widen(program));
  for (const std::string& a : args) append_argument(line, widen(a));

  std::vector<std::wstring> inherited, wenv, wdrop;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block holds strings one after another, each with its own terminator, and ends at an
    // empty one.
    for (const wchar_t* e = block; *e != 0; e += std::wcslen(e) + 1) inherited.emplace_back(e);
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& e : env) wenv.push_back(widen(e));
  for (const std::string& d : drop) wdrop.push_back(widen(d));
  // Variable names are not case-sensitive here.
  const auto same = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
  };
  std::wstring block;
  for (const std::wstring& e : child_environment(inherited, wenv, wdrop, same)) block += e + L'\0';
  // One more null behind the last entry's own marks the end of the block.
  block += L'\0';

  // TRUE makes the handles inheritable, which the child needs to use them as its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open_out = [&](const fs::path& p) {
    // Sharing for deletion lets collect remove the file even while a process left behind by the
    // program still has it open.
    return CreateFileW(p.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in_h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE out_h = open_out(out), err_h = open_out(err);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_h;
  si.hStdOutput = out_h;
  si.hStdError = err_h;
  PROCESS_INFORMATION pi{};
  // Without an application name, CreateProcessW takes the program from the first part of the line
  // and searches for it. It may write to the line, so it gets the string's own buffer.
  const bool ok = in_h != INVALID_HANDLE_VALUE && out_h != INVALID_HANDLE_VALUE && err_h != INVALID_HANDLE_VALUE &&
                  CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                 block.data(), nullptr, &si, &pi);
  // The child has its own copies by now, so these are closed whether or not it started.
  for (HANDLE h : {in_h, out_h, err_h})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (ok) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  collect(r, out, err);
  return r;
}

#else

bool under_wine() { return false; }

std::string host_command(const std::string& cmd) { return cmd; }

int run_command(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell itself was killed: signal 9 gives 137, the number sh reports for a command that died
  // this way.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::vector<std::string>& drop) {
  ProgramRun r;
  const fs::path out = scratch().file(".out"), err = scratch().file(".err");
  if (out.empty()) return r;
  // The lists are built before the fork, because allocating in the child of a threaded program can
  // hang on a lock that another thread held.
  std::vector<std::string> inherited;
  for (char** e = environ; *e != nullptr; ++e) inherited.emplace_back(*e);
  std::vector<std::string> envs =
      child_environment(inherited, env, drop, [](const std::string& a, const std::string& b) { return a == b; });
  // These pointers lead into program, args and envs, which must stay unchanged until the fork.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child reports a failed exec through this pipe; a successful one
  // closes it unwritten.
  int report[2];
  if (pipe(report) != 0) return r;
  // Close-on-exec is what shuts the pipe when the exec succeeds.
  fcntl(report[1], F_SETFD, FD_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd >= 0 && out_fd >= 0 && err_fd >= 0) {
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      // execvp takes no environment, so it is put in place first; the search for the program then
      // uses the PATH from this new one.
      environ = envp.data();
      execvp(program.c_str(), argv.data());
    }
    const char failed = 1;
    if (write(report[1], &failed, 1) < 0) _exit(127);
    // _exit skips static destructors; with a normal exit the child's copy of Scratch would delete
    // the directory the parent still needs.
    _exit(127);
  }
  // While the parent held this end open, the read below would not see the end of the pipe after a
  // successful exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return r;
  }
  char failed = 0;
  // Blocks until the child has either started the program, which gives 0 bytes, or written its
  // failure byte.
  const bool not_started = read(report[0], &failed, 1) == 1;
  close(report[0]);
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. Reaping the child before collect
  // means its output files are complete.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Keeps a failed start apart from a program that itself exits with 127.
  if (!not_started) {
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.code = 128 + WTERMSIG(status);
  }
  collect(r, out, err);
  return r;
}

#endif

// Captures standard output only; standard error goes where this program's own goes, unless cmd
// redirects it.
std::string command_output(const std::string& cmd, int* status) {
  const fs::path out = scratch().file(".out");
  if (out.empty()) {
    if (status != nullptr) *status = -1;
    return {};
  }
  // Parentheses group the line for both sh and the Windows command processor.
  const int code = run_command("(" + cmd + ") > \"" + out.string() + "\"");
  if (status != nullptr) *status = code;
  // Returned as written, without the line-end conversion that run_program's output gets.
  std::string text = read_file(out);
  std::error_code ec;
  fs::remove(out, ec);
  return text;
}

}  // namespace testsupport
