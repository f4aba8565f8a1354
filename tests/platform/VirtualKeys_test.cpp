/*
 * Checks, table by table, how X keysyms and Qt key codes turn into one-byte virtual-key codes and
 * back, and which of those codes type text. Several keysyms or Qt keys share one virtual key, so
 * the way back yields a single chosen key: '(' becomes '9' and returns as Qt::Key_9. In all three
 * notations 0 means no key. The tests share no state and can run in any order.
 */
#include "core/VirtualKeys.h"

#include <gtest/gtest.h>
#include <Qt>

using namespace vdk;

TEST(VirtualKeys, KeysymMapping)
{
    struct Row { Keysym keysym; quint8 vk; };
    // A shifted symbol names the key that carries it, so '!' gives '1' and '~' gives VK_OEM_3.
    // Keypad Enter (0xff8d) shares VK_RETURN with 0xff0d.
    const Row rows[] = {
        {'a', 'A'}, {'Z', 'Z'}, {'0', '0'}, {'!', '1'}, {' ', VK_SPACE},
        {0xff0d, VK_RETURN}, {0xff8d, VK_RETURN}, {0xff08, VK_BACK},
        {0xffe1, VK_LSHIFT}, {0xffe4, VK_RCONTROL}, {0xfe03, VK_RMENU},
        {0xffbe, VK_F1}, {0xffd5, VK_F24}, {0xffb5, VK_NUMPAD5}, {0xff9c, VK_END},
        {';', VK_OEM_1}, {'~', VK_OEM_3}, {'"', VK_OEM_7}, {0x1008ff13, VK_VOLUME_UP},
        {0xe9 /* eacute */, 0}, {0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(VkFromKeysym(r.keysym), r.vk) << "keysym 0x" << std::hex << r.keysym;
}

TEST(VirtualKeys, VkToKeysymGivesTheUnshiftedKey)
{
    struct Row { quint8 vk; Keysym keysym; };
    // The generic modifiers give their left-hand keysym, such as 0xffe1 for VK_SHIFT.
    const Row rows[] = {
        {'A', 'a'}, {'1', '1'}, {VK_OEM_2, '/'}, {VK_SHIFT, 0xffe1},
        {VK_CONTROL, 0xffe3}, {VK_MENU, 0xffe9}, {VK_RETURN, 0xff0d},
        {VK_F12, 0xffc9}, {VK_NUMPAD0, 0xffb0}, {VK_LWIN, 0xffeb}, {0xFF, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(KeysymFromVk(r.vk), r.keysym) << "vk 0x" << std::hex << int(r.vk);
}

TEST(VirtualKeys, QtKeyMapping)
{
    struct Row { int qtKey; quint8 vk; int back; };
    const Row rows[] = {
        {Qt::Key_A, 'A', Qt::Key_A}, {Qt::Key_9, '9', Qt::Key_9},
        {Qt::Key_ParenLeft, '9', Qt::Key_9}, {Qt::Key_F5, VK_F5, Qt::Key_F5},
        {Qt::Key_Shift, VK_SHIFT, Qt::Key_Shift}, {Qt::Key_Control, VK_CONTROL, Qt::Key_Control},
        {Qt::Key_Alt, VK_MENU, Qt::Key_Alt}, {Qt::Key_Meta, VK_LWIN, Qt::Key_Meta},
        {Qt::Key_Return, VK_RETURN, Qt::Key_Return}, {Qt::Key_Enter, VK_RETURN, Qt::Key_Return},
        {Qt::Key_Plus, VK_OEM_PLUS, Qt::Key_Equal}, {Qt::Key_Asterisk, '8', Qt::Key_8},
        {Qt::Key_Delete, VK_DELETE, Qt::Key_Delete}, {Qt::Key_PageDown, VK_NEXT, Qt::Key_PageDown},
        {Qt::Key_Print, VK_SNAPSHOT, Qt::Key_Print}, {Qt::Key_unknown, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(VkFromQtKey(r.qtKey), r.vk) << "qt key 0x" << std::hex << r.qtKey;
        EXPECT_EQ(QtKeyFromVk(r.vk), r.back) << "qt key 0x" << std::hex << r.qtKey;
    }
    // VK_MULTIPLY is one-way: Key_Asterisk itself maps to '8', as the table shows.
    EXPECT_EQ(QtKeyFromVk(VK_MULTIPLY), Qt::Key_Asterisk);
    EXPECT_EQ(QtKeyFromVk(VK_LSHIFT), Qt::Key_Shift);
}

TEST(VirtualKeys, EveryNamedKeyRoundTripsThroughItsKeysym)
{
    // The counter is an int because a quint8 would wrap from 255 to 0 and never end the loop.
    for (int vk = 1; vk < 256; ++vk) {
        const Keysym ks = KeysymFromVk(quint8(vk));
        if (ks == 0)
            continue;
        const quint8 back = VkFromKeysym(ks);
        // The generic modifiers come back with their side.
        const bool generic = vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU;
        // VK_SHIFT gives 0xffe1, which reads back as VK_LSHIFT, so comparing it would fail.
        if (!generic) {
            EXPECT_EQ(back, vk) << "vk 0x" << std::hex << vk;
        }
    }
}

TEST(VirtualKeys, OnlyKeysThatTypeTextCountAsText)
{
    for (quint16 vk : {quint16(VK_SPACE), quint16('0'), quint16('7'), quint16('A'), quint16('Z'), quint16(VK_NUMPAD0),
                       quint16(VK_MULTIPLY), quint16(VK_DIVIDE), quint16(VK_OEM_PLUS), quint16(0xC0), quint16(0xDE),
                       quint16(0xE2)})
        EXPECT_TRUE(VkGivesText(vk)) << "vk 0x" << std::hex << vk;
    // 0x5B + 0x100 is 0x15B, a code past one byte, which must be refused too.
    for (quint16 vk : {quint16(VK_RETURN), quint16(VK_BACK), quint16(VK_TAB), quint16(VK_ESCAPE), quint16(VK_LEFT),
                       quint16(VK_DELETE), quint16(VK_F5), quint16(VK_SHIFT), quint16(VK_LWIN), quint16(0x5B + 0x100)})
        EXPECT_FALSE(VkGivesText(vk)) << "vk 0x" << std::hex << vk;
}
