// A link planted at a name that an elevated program writes, and the check
// that the write was refused without touching what the link points at. The
// three kinds every such write must refuse: a symbolic link, a second hard
// link and a symbolic link to nothing.
#pragma once

#include "tests/support/HostLinks.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

enum class PlantedLink { Symbolic = 1, Hard = 2, Dangling = 3 };

inline constexpr PlantedLink kPlantedLinks[] = {PlantedLink::Symbolic, PlantedLink::Hard, PlantedLink::Dangling};

inline const char* PlantedLinkName(PlantedLink link) {
    switch (link) {
        case PlantedLink::Symbolic:
            return "symbolic link";
        case PlantedLink::Hard:
            return "hard link";
        case PlantedLink::Dangling:
            return "link to nothing";
    }
    return "?";
}

// Writes `original` into `target` and plants `link` at `name`, pointing at
// it. A dangling link loses its target once it is in place: Wine lists no
// link whose target is missing, so it cannot be made dangling from the start.
inline ::testing::AssertionResult PlantFileLink(PlantedLink link, const std::wstring& name, const std::wstring& target,
                                                const std::string& original) {
    if (!WriteFileBytes(target, original)) return ::testing::AssertionFailure() << "the target cannot be written";
    if (link == PlantedLink::Hard) {
        if (!::CreateHardLinkW(name.c_str(), target.c_str(), nullptr))
            return ::testing::AssertionFailure() << "CreateHardLinkW: " << ::GetLastError();
    } else if (!MakeFileLink(name, target)) {
        return ::testing::AssertionFailure() << "no symbolic link could be made";
    }
    // The link as planted: reading through it reaches the target.
    if (ReadFileBytes(name) != original) return ::testing::AssertionFailure() << "the link does not lead to its target";
    if (link == PlantedLink::Dangling && !::DeleteFileW(target.c_str()))
        return ::testing::AssertionFailure() << "the target cannot be taken away";
    return ::testing::AssertionSuccess();
}

// After a refused write: a dangling link's target was not created; any other
// target keeps every byte, and the link still leads to it.
inline void ExpectLinkUntouched(PlantedLink link, const std::wstring& name, const std::wstring& target,
                                const std::string& original) {
    if (link == PlantedLink::Dangling) {
        EXPECT_FALSE(Exists(target)) << "the link's target was created";
    } else {
        EXPECT_EQ(ReadFileBytes(target), original) << "the write went through the link";
        EXPECT_EQ(ReadFileBytes(name), original) << "the link was replaced";
    }
}

// Takes a planted link away, and with it a target that only a dangling link
// pointed at: for a test that plants at a fixed place, not in a scratch folder.
inline ::testing::AssertionResult RemovePlantedLink(PlantedLink link, const std::wstring& name,
                                                    const std::wstring& target) {
    if (link == PlantedLink::Hard) {
        if (::DeleteFileW(name.c_str())) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "DeleteFileW: " << ::GetLastError();
    }
    // A link whose going can be seen: its target is there again.
    if (link == PlantedLink::Dangling && !WriteFileBytes(target, std::string()))
        return ::testing::AssertionFailure() << "the target cannot be put back";
    const bool removed = RemoveLinkItself(name, FILE_ATTRIBUTE_NORMAL);
    const bool targetKept = Exists(target);
    if (link == PlantedLink::Dangling) ::DeleteFileW(target.c_str());
    if (!removed) return ::testing::AssertionFailure() << "the link is still there";
    if (!targetKept) return ::testing::AssertionFailure() << "the link's removal took its target";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
