// Saving a file as cp does, and the clean-up of half-made saves when a signal ends the
// program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/Stream.h"

namespace tarvello {

// Has SIGINT, SIGTERM and SIGHUP remove the temporary of every save in progress before
// the signal ends the program as it would have. A signal the program ignores or handles
// itself is left alone. Each program calls this once from its main.
void removeSaveTemporariesOnSignals();

// Saves a file the way cp and convert treat an existing target:
// - A regular file is written to a temporary in its folder that replaces it only on
//   commit(), so a failed save never harms it. The temporary has no name while it is
//   written (O_TMPFILE); where the file system cannot do that, it has a short name that
//   starts ".tarvello-". An existing file's permission bits, owner and group go over to
//   the replacement, the owner and group where the process may set them.
// - A symbolic link is written through: the file at the end of its chain is replaced in
//   its own folder and the link stays. A link to nothing is refused.
// - A file the user may not write is refused with "Permission denied". Root, whom the
//   system lets write anything, is refused a file without any write permission bit.
// - A writable file in a folder that refuses new files is written in place: its bytes
//   are held until commit(), then written over the old ones.
// - A device, FIFO or socket is written in place and never replaced; a FIFO is waited
//   on until a reader opens it, as cp waits.
// Failures throw EFCreateError naming the target as given, made absolute, with the
// system's reason.
class AtomicFileWriter : public WriteStream {
 public:
  // How the temporary of a regular file is made: without a name where the file system
  // allows, or always with one (what the fallback does; tests choose it to cover it).
  enum class Temporary { Unnamed, Named };

  // Works out where the bytes go and opens it, or throws EFCreateError (or, for a link
  // to nothing, an Exception saying so).
  explicit AtomicFileWriter(const std::string& targetPath,
                            Temporary temporary = Temporary::Unnamed);
  ~AtomicFileWriter() override;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Takes all `count` bytes or throws EFCreateError with the system's reason (a full
  // disk says "No space left on device").
  std::size_t write(const void* buffer, std::size_t count) override;

  // Whether a save to `targetPath` could only take its bytes in order, front to back: the
  // path (or the end of its chain of links) is an existing device, FIFO or socket.
  static bool takesBytesInOrderOnly(const std::string& targetPath);

  // Whether writeAt() may be used: the bytes go to a temporary or are held for an
  // in-place save, so they may come in any order. False for a device, FIFO or socket.
  bool canWriteAt() const { return mode_ != Mode::Device; }

  // Puts `count` bytes at `offset` of the file being made, in any order, so a writer that
  // knows the file's layout need not hold its bytes until their turn comes. Leaves where
  // write() goes on unchanged; bytes never written are zeros. Fails as write() does. Only
  // when canWriteAt().
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t count);

  // Finishes the save: the temporary replaces the target, or the held bytes go into it,
  // or a device's file is closed. Throws EFCreateError when that fails.
  void commit();

 protected:
  // Runs during commit() while the temporary has a name in the folder, just before it
  // replaces the target: the one moment an interruption could leave a named file behind.
  virtual void beforeReplace() {}

 private:
  enum class Mode { Replace, InPlace, Device };

  void openTarget(Temporary temporary);
  // Closes what is open and removes a temporary that still has a name.
  void release();
  [[noreturn]] void fail(int errorCode) const;
  // Makes the temporary in the folder; 0, or the system's reason it could not.
  int openTemporary(Temporary temporary);
  // Gives the unnamed temporary `name` in the folder; false, with errno set, if it cannot.
  bool linkUnnamed(const std::string& name) const;
  void nameTemporary();
  // Links the unnamed temporary in as the target; false if a file of that name is there.
  bool linkAsTarget();
  void forgetTemporary();
  // Writes to the open file descriptor: at `offset`, or where a device is, in order.
  void writeOut(std::uint64_t offset, const void* buffer, std::size_t count);

  std::string target_;
  Mode mode_ = Mode::Replace;
  int folder_ = -1;
  std::string leaf_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool targetExisted_ = false;
  std::string temporary_;
  int cleanupSlot_ = -1;
  std::vector<std::uint8_t> held_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace tarvello
