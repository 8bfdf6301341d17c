// Editing bytes in the user's editor: a private temporary file, the editor run through the
// shell (so that a setting with arguments works), the file's bytes back. The caller hands
// the terminal over (restores it before, re-initialises it after).
#pragma once

#include <string>
#include <string_view>

#include "base/mapped_file.h"

enum class EditOutcome { changed, unchanged, failed };

struct EditResult {
  EditOutcome outcome = EditOutcome::failed;
  base::MappedFile bytes;  // the new content when changed: the file's bytes, mapped
  // Why, when failed: the editor's exit status or signal, what it left instead of a file, or
  // the system's error; then what stays behind.
  std::string failure;
};

// $VISUAL, else $EDITOR, else vi (empty settings count as none).
std::string editorCommand();

// Writes bytes to a new file (O_EXCL, mode 0600, a random name in $TMPDIR, else /tmp), runs
// `command "$file"` through /bin/sh and waits for it, maps the file's bytes back and removes
// it, whatever happened (the map stays readable). Only a regular file of at most a value's
// size is mapped, never through a link or by waiting on a FIFO; whatever else the editor
// left at that name fails the edit and is removed (a directory only when empty, else the
// failure says where it is).
// Meanwhile Ctrl+C and Ctrl+\ reach only the editor, a stop of the process group stops this
// process without drawing, and a hang-up or termination signal waits until the file is gone.
EditResult editInEditor(std::string_view bytes, const std::string& command);
