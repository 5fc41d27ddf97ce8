#include "emu/unicorn_library.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/host_error.h"

namespace panelhost {

// The x86 emulator's library, loaded with the first emulated module: a panel
// of native modules never loads it. It is large: with it loaded at start,
// `panelhost --help` runs 20.5 M instructions, without it 3.9 M (callgrind),
// so every command that meets no .gau starts in a fifth of the work.
//
// It is loaded into a namespace of its own (dlmopen), with its own copy of
// the C library: the emulator allocates and frees a few small objects on
// every guest store (its check for self-modifying code), and in a build
// under AddressSanitizer those would otherwise go through the sanitizer's
// allocator, which records a stack trace for each: 11 us a guest store
// instead of 0.15 us. The emulator is not our code to check; the host's own
// allocations stay checked.
const UnicornApi& unicorn() {
  static const UnicornApi api = [] {
    void* library = nullptr;
    for (const char* name : {"libunicorn.so.2", "libunicorn.so"}) {
      if (library == nullptr) library = dlmopen(LM_ID_NEWLM, name, RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
      const char* why = dlerror();
      throw HostError(std::string("cannot load the x86 emulator (libunicorn.so.2): ") + (why != nullptr ? why : "?"));
    }
    UnicornApi loaded;
    const auto find = [library](auto& function, const char* symbol) {
      void* address = dlsym(library, symbol);
      if (address == nullptr) throw HostError(std::string("the x86 emulator's library has no ") + symbol);
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    find(loaded.open, "uc_open");
    find(loaded.close, "uc_close");
    find(loaded.mem_map_ptr, "uc_mem_map_ptr");
    find(loaded.mem_read, "uc_mem_read");
    find(loaded.mem_write, "uc_mem_write");
    find(loaded.ctl, "uc_ctl");
    find(loaded.reg_read, "uc_reg_read");
    find(loaded.reg_write, "uc_reg_write");
    find(loaded.hook_add, "uc_hook_add");
    find(loaded.emu_start, "uc_emu_start");
    find(loaded.emu_stop, "uc_emu_stop");
    find(loaded.strerror, "uc_strerror");
    find(loaded.context_alloc, "uc_context_alloc");
    find(loaded.context_free, "uc_context_free");
    find(loaded.context_save, "uc_context_save");
    find(loaded.context_restore, "uc_context_restore");
    // The library's own lines (before a fatal error it writes its source
    // file's name and line) go nowhere: the host says what happened, in one
    // line of its own. Its standard error is its own C library's, in its own
    // namespace, so the host's is untouched.
    using Open = FILE* (*)(const char*, const char*);
    auto* its_stderr = static_cast<FILE**>(dlsym(library, "stderr"));
    const auto its_fopen = reinterpret_cast<Open>(dlsym(library, "fopen"));
    FILE* nowhere = its_fopen != nullptr ? its_fopen("/dev/null", "w") : nullptr;
    if (its_stderr == nullptr || nowhere == nullptr) throw HostError("cannot quiet the x86 emulator's own messages");
    *its_stderr = nowhere;
    return loaded;
  }();
  return api;
}

namespace {

// The emulator's library ends the whole process (abort, after writing its
// source file's name to descriptor 2) on a few encodings it cannot
// translate: `ff /3` and `ff /5` with a register operand, under any prefix (a
// sweep of every `ff xx` and `0f xx` form, bare and behind 66, 67, f2 and f3,
// found no other). Its translation cannot be watched from outside, so the
// abort itself is caught: while guest code runs, SIGABRT on this thread jumps
// back to the call, and the engine is given up (never touched again). Aborts anywhere else go on as before.
thread_local sigjmp_buf* abort_landing = nullptr;
struct sigaction abort_before {};

void on_abort(int signal) {
  if (sigjmp_buf* landing = abort_landing) {
    abort_landing = nullptr;
    siglongjmp(*landing, 1);
  }
  sigaction(SIGABRT, &abort_before, nullptr);
  raise(signal);
}

// Engines given up after their library aborted in them: their state is
// unknown, so they are neither used nor closed, only kept (in a list that is
// itself never destroyed, so they stay reachable to the end of the process).
std::vector<uc_engine*>& abandoned_engines() {
  static auto* engines = new std::vector<uc_engine*>;
  return *engines;
}

}  // namespace

void catch_emulator_aborts() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = &on_abort;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGABRT, &action, &abort_before) == 0;
  }();
  if (!installed) throw HostError("cannot watch the x86 emulator for a fatal error (sigaction)");
}

void abandon_engine(uc_engine* uc) { abandoned_engines().push_back(uc); }

bool run_guarded(uc_engine* uc, std::uint64_t begin, std::uint64_t until, uc_err& error) {
  sigjmp_buf landing;
  if (sigsetjmp(landing, 0) != 0) {
    sigset_t abort_signal;
    sigemptyset(&abort_signal);
    sigaddset(&abort_signal, SIGABRT);
    pthread_sigmask(SIG_UNBLOCK, &abort_signal, nullptr);
    return false;
  }
  abort_landing = &landing;
  error = unicorn().emu_start(uc, begin, until, 0, 0);
  abort_landing = nullptr;
  return true;
}

}  // namespace panelhost
