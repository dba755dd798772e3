// Writing a whole file so that a failure never leaves a half-written one: the new bytes go into
// a temporary file beside the target, are flushed and synced, and the temporary file is renamed
// over the target in one step. Every writer of whole files in the program goes through here.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelzo {

// What a write does where the plain rule does not fit.
struct ReplaceRules {
    // A target that exists and is no regular file or folder (a device, a pipe) cannot be replaced
    // by renaming, and must not be: it is written directly and the write checked when true,
    // refused when false.
    bool writeIntoSpecialFiles = false;
    // Where no temporary file can be made beside the target (a read-only folder holding a
    // writable file), the target itself is written when true; the write fails when false.
    bool writeInPlaceWithoutRoom = false;
};

// The file a write to `path` must replace: `path` itself, or where its symbolic links lead
// (followed link by link, so a link to a file not yet made names that file). A new file moved
// into place replaces the link's target, never the link.
QString WriteTarget(const QString& path);

// Writes `bytes` to `path` under `rules`, replacing a file there; false when anything failed, and
// then an existing target is as it was (unless it was written in place). A folder, and a file the
// user made read-only, are never replaced.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, const ReplaceRules& rules);

}  // namespace pelzo
