#include "runtime/output_file.h"

#include <atomic>
#include <fstream>
#include <string>
#include <utility>

#include <unistd.h>

#include "runtime/panel.h"

namespace panelhost {

namespace {

std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return temporary;
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path,
                           const std::function<void(const std::filesystem::path& temporary)>& write) {
  const std::filesystem::path temporary = temporary_beside(path);
  auto remove_temporary = [&] {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };
  try {
    write(temporary);
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) throw HostError("cannot write " + path.string() + ": " + error.message());
  } catch (const HostError& failure) {
    remove_temporary();
    // The caller asked for `path`: a message names it, not the temporary name.
    std::string message = failure.message();
    const std::string from = temporary.string();
    for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + 1)) {
      message.replace(at, from.size(), path.string());
    }
    throw HostError(message);
  } catch (...) {
    remove_temporary();
    throw;
  }
}

void write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  write_file_atomically(path, [&](const std::filesystem::path& temporary) {
    std::ofstream out(temporary, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw HostError("cannot write " + path.string());
  });
}

AtomicOutputFile::AtomicOutputFile(std::filesystem::path path)
    : path_(std::move(path)), temporary_(temporary_beside(path_)), out_(temporary_, std::ios::binary) {
  if (!out_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw HostError("cannot write " + path_.string());
  }
  open_ = true;
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!open_) return;
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void AtomicOutputFile::commit() {
  if (!open_) throw HostError("cannot write " + path_.string() + ": written already");
  open_ = false;
  out_.close();
  std::error_code error;
  if (out_) std::filesystem::rename(temporary_, path_, error);
  if (!out_ || error) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    throw HostError("cannot write " + path_.string() + (error ? ": " + error.message() : std::string()));
  }
}

}  // namespace panelhost
