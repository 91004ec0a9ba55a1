#pragma once

// A mount table given as mountinfo text, with chosen removable devices (minor
// numbers of major 8, the SCSI disks).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/mount_table.h"

namespace fhtest {

class FixedMountTable : public platform::IMountTable {
public:
    explicit FixedMountTable(std::string text, std::vector<unsigned> removableMinors = {})
        : m_text(std::move(text)), m_removable(std::move(removableMinors)) {}
    std::vector<platform::MountEntry> Mounts() const override {
        return platform::ParseMountInfo(m_text);
    }
    bool IsRemovable(const platform::MountEntry& entry) const override {
        return entry.major == 8 &&
               std::find(m_removable.begin(), m_removable.end(), entry.minor) != m_removable.end();
    }

private:
    std::string m_text;
    std::vector<unsigned> m_removable;
};

}  // namespace fhtest
