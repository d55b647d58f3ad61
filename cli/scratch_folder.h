// The private folder of one extract run for the quality-100 round trip of a scaling load. A run
// that was killed cannot remove its folder; the next run removes such folders of its user.
#pragma once

#include <QString>

namespace nocturo::cli {

class ScratchFolder {
public:
    // Removes stale folders of earlier runs in `parent`, then makes this run's folder there.
    explicit ScratchFolder(const QString& parent);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    bool isValid() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    const QString& errorString() const { return error_; }

private:
    QString path_;
    QString error_;
    int fd_ = -1;  // the open folder, locked for as long as the run lives
};

// Removes, in `parent`, the scratch folders of this user's runs that ended without removing them:
// their owner is gone and no one holds their lock. Only our own file names inside are removed, and
// a folder that still holds anything else stays.
void removeStaleScratchFolders(const QString& parent);

}  // namespace nocturo::cli
