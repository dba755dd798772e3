// Writing a whole file so that a failure never leaves a half-written one and is never taken for
// success: the new bytes go into a temporary file beside the target, every write is checked, the
// file is synced, given the mode of the file it replaces and renamed over the target in one step,
// and the folder is synced so that the rename itself lasts. Every writer of whole files in the
// program goes through here.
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
    // The target must not exist yet: a file there (even one made while this one was written) is
    // left alone and the write fails with EEXIST.
    bool onlyNew = false;
};

// How a write ended: `error` is the errno of the step that failed (ENOSPC, EACCES for a file the
// user made read-only, EISDIR for a folder, EEXIST for a target that had to be new), 0 once the
// file is in place.
struct WriteStatus {
    int error = 0;
    bool ok() const { return error == 0; }
    explicit operator bool() const { return ok(); }
};

// The reason of a failed write in a few words ("No space left on device").
QString WriteErrorText(const WriteStatus& s);

// The file a write to `path` must replace: `path` itself, or where its symbolic links lead
// (followed link by link, so a link to a file not yet made names that file). A new file moved
// into place replaces the link's target, never the link.
QString WriteTarget(const QString& path);

// Writes `bytes` to `path` under `rules`, replacing a file there; on failure an existing target is
// as it was (unless it was written in place) and nothing is left beside it. A folder, and a file
// the user made read-only (no write bit at all), are never replaced, not even by root.
WriteStatus WriteWholeFile(const QString& path, const QByteArray& bytes, const ReplaceRules& rules);

// Puts `written`, a finished file in the target's folder that another program wrote, in the place
// of `target`: synced, given the mode of the file it replaces, renamed, the folder synced. The
// same refusals as above; `written` is removed when it cannot be moved.
WriteStatus MoveIntoPlace(const QString& written, const QString& target);

}  // namespace pelzo
