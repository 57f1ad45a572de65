// The owners of GDI objects, window DCs, selections and COM task memory: each
// gives back what it holds exactly once, when its scope ends or it is reset,
// keeps a failure code of the caller, and a selection puts back what the DC
// held before.
#include "system/UniqueHandle.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <utility>

namespace {

// GetObjectType answers 0 for a GDI handle that no longer exists.
bool GdiObjectExists(HGDIOBJ object) { return ::GetObjectType(object) != 0; }

TEST(GdiOwnersTest, EachGdiOwnerDeletesWhatItHoldsWhenItEndsOrIsReset) {
    HFONT font = ::CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
    HBITMAP bitmap = ::CreateBitmap(4, 4, 1, 32, nullptr);
    ASSERT_TRUE(font != nullptr && brush != nullptr && bitmap != nullptr);
    {
        const CUniqueFont ownedFont(font);
        CUniqueBrush ownedBrush(brush);
        const CUniqueBitmap ownedBitmap(bitmap);
        EXPECT_TRUE(GdiObjectExists(font) && GdiObjectExists(brush) && GdiObjectExists(bitmap));
        ownedBrush.reset();
        EXPECT_FALSE(GdiObjectExists(brush)) << "reset deletes at once";
        EXPECT_TRUE(GdiObjectExists(font));
    }
    EXPECT_FALSE(GdiObjectExists(font));
    EXPECT_FALSE(GdiObjectExists(bitmap));
}

TEST(GdiOwnersTest, AMovedOwnerDeletesOnceAndAReleasedObjectStays) {
    HBRUSH brush = ::CreateSolidBrush(RGB(4, 5, 6));
    ASSERT_NE(brush, nullptr);
    CUniqueBrush kept;
    {
        CUniqueBrush first(brush);
        kept = std::move(first);
        EXPECT_FALSE(first.valid());
    }
    EXPECT_TRUE(GdiObjectExists(brush)) << "the moved-from owner gave it up";
    HBRUSH released = kept.release();
    EXPECT_TRUE(GdiObjectExists(released));
    EXPECT_TRUE(::DeleteObject(released));
}

TEST(GdiOwnersTest, ASelectionIsUndoneBeforeTheObjectAndTheDcGo) {
    const CWindowDc screen(nullptr);
    ASSERT_TRUE(screen);
    CUniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
    ASSERT_TRUE(memory);
    const HGDIOBJ before = ::GetCurrentObject(memory.get(), OBJ_FONT);
    CUniqueFont font(::CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma"));
    ASSERT_TRUE(font);
    {
        const CSelectedObject selected(memory.get(), font.get());
        EXPECT_TRUE(selected.selected());
        EXPECT_EQ(::GetCurrentObject(memory.get(), OBJ_FONT), font.get());
    }
    EXPECT_EQ(::GetCurrentObject(memory.get(), OBJ_FONT), before);
    // No longer selected anywhere: the font can go.
    HFONT raw = font.get();
    font.reset();
    EXPECT_FALSE(GdiObjectExists(raw));
    HDC rawDc = memory.get();
    memory.reset();
    EXPECT_EQ(::GetObjectType(rawDc), 0u) << "a memory DC is deleted, not released";
}

TEST(GdiOwnersTest, ASelectionOfNothingRestoresNothing) {
    CUniqueMemoryDc memory(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(memory);
    const HGDIOBJ before = ::GetCurrentObject(memory.get(), OBJ_BRUSH);
    {
        const CSelectedObject nothing(memory.get(), nullptr);
        EXPECT_FALSE(nothing.selected());
        const CSelectedObject noDc(nullptr, ::GetStockObject(BLACK_BRUSH));
        EXPECT_FALSE(noDc.selected());
    }
    EXPECT_EQ(::GetCurrentObject(memory.get(), OBJ_BRUSH), before);
}

TEST(GdiOwnersTest, TheOwnersKeepTheCallersFailureCode) {
    CUniqueBrush brush(::CreateSolidBrush(RGB(7, 8, 9)));
    CWindowDc screen(nullptr);
    CUniqueCoTaskMem<wchar_t> text(static_cast<wchar_t*>(::CoTaskMemAlloc(16)));
    ASSERT_TRUE(brush && screen && text);
    ::SetLastError(ERROR_DISK_FULL);
    brush.reset();
    screen.reset();
    text.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_FALSE(screen);
}

TEST(GdiOwnersTest, TheTaskMemoryOwnerTakesWhatTheShellFillsIn) {
    CUniqueCoTaskMem<ITEMIDLIST> items;
    ASSERT_TRUE(SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_WINDOWS, items.put())));
    ASSERT_TRUE(items);
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(::SHGetPathFromIDListW(items.get(), path));
    EXPECT_NE(path[0], L'\0');
    // put() may be used again: the list it held is freed before the next one is filled in.
    ASSERT_TRUE(SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_SYSTEM, items.put())));
    wchar_t system[MAX_PATH] = {};
    EXPECT_TRUE(::SHGetPathFromIDListW(items.get(), system));
    EXPECT_STRNE(path, system);
}

}  // namespace
