// gnuplot processes started side by side and waited for (see gnuplot.h).
#include "gnuplot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace flight {

namespace {

struct Child {
  pid_t pid = -1;
  int errors = -1;  // read end of the pipe on its standard error
};

// Starts gnuplot on the script in the folder, its standard error to a pipe.
Child start(const std::filesystem::path& folder, const std::string& script) {
  int error_pipe[2];
  if (pipe(error_pipe) != 0) throw std::runtime_error(std::string("cannot start gnuplot: ") + std::strerror(errno));
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(error_pipe[0]);
    close(error_pipe[1]);
    throw std::runtime_error(std::string("cannot start gnuplot: ") + std::strerror(error));
  }
  if (child == 0) {
    close(error_pipe[0]);
    dup2(error_pipe[1], 2);
    if (chdir(folder.c_str()) != 0) _exit(126);
    char program[] = "gnuplot";
    std::string script_arg = script;
    char* argv[] = {program, script_arg.data(), nullptr};
    execvp(program, argv);
    const char message[] = "gnuplot is not installed (Debian package gnuplot-nox)\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(127);
  }
  close(error_pipe[1]);
  return {child, error_pipe[0]};
}

// Waits for the child; its last error line when it failed, else empty (and
// `failed` false).
std::string finish(Child& child, bool& failed) {
  std::string errors;
  char buffer[512];
  ssize_t n;
  while ((n = read(child.errors, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) errors.append(buffer, static_cast<std::size_t>(n));
  }
  close(child.errors);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  if (!failed) return "";
  const auto line_end = errors.find_last_not_of('\n');
  errors = line_end == std::string::npos ? "" : errors.substr(0, line_end + 1);
  const auto last = errors.rfind('\n');
  return last == std::string::npos ? errors : errors.substr(last + 1);
}

}  // namespace

void run_gnuplot(const std::filesystem::path& folder, const std::vector<std::string>& scripts) {
  std::vector<Child> children;
  std::string failure;
  for (const std::string& script : scripts) {
    try {
      children.push_back(start(folder, script));
    } catch (const std::runtime_error& e) {
      failure = e.what();  // those started are still waited for
      break;
    }
  }
  // Each is read to its end and waited for in turn: gnuplot writes little to
  // its standard error, and one still writing waits only for its turn.
  for (std::size_t i = 0; i < children.size(); ++i) {
    bool failed = false;
    const std::string errors = finish(children[i], failed);
    if (failed && failure.empty()) {
      failure = "gnuplot failed on " + (folder / scripts[i]).string() + (errors.empty() ? "" : ": " + errors);
    }
  }
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace flight
