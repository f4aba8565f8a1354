// Synthesised input through XTest. Characters missing from the active layout go
// through spare keycodes borrowed for the moment and given back afterwards.
#pragma once

#include "platform/InputSink.h"

#include <QHash>
#include <QList>
#include <chrono>

typedef struct _XDisplay Display;

namespace vdk {

class TX11InputSink : public TInputSink {
public:
    // On X11DisplayName() when display is empty.
    explicit TX11InputSink(const QByteArray& display = {});
    ~TX11InputSink() override;
    bool IsOpen() const { return fDisplay != nullptr; }

    // The wait after remapping a borrowed keycode, so that clients load the new
    // map before the key arrives (and before it changes again).
    void SetSettleWait(std::chrono::milliseconds wait) { fSettle = wait; }

    bool KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo) override;
    bool UnicodeChar(char32_t ch, quint32 extraInfo) override;
    bool MouseButton(int button, bool down) override;
    bool MoveMouse(int x, int y, bool relative) override;
    quint8 ShiftState() override;
    bool BlockInput(bool on) override;
    bool PostCharToWindow(quint64 window, char32_t ch) override;
    void Flush() override;
    QPoint PointerPos() override;

    // Gives the borrowed keycodes back their empty mapping.
    void RestoreSpareKeys();

private:
    struct KeyPlace {
        quint8 keycode = 0;
        int level = 0; // 0 plain, 1 Shift, 2 AltGr, 3 Shift+AltGr
    };
    void loadLayout();
    bool findPlace(char32_t ch, KeyPlace& place);
    bool borrowSpare(unsigned long keysym, KeyPlace& place);
    void fakeKey(quint8 keycode, bool down, bool own);
    bool isKeyDown(quint8 keycode);

    Display* fDisplay = nullptr;
    QHash<char32_t, KeyPlace> fPlaces;
    std::chrono::steady_clock::time_point fLayoutLoaded;
    quint8 fShiftKey = 0;
    quint8 fLevel3Key = 0;
    QList<quint8> fSpare;       // keycodes without symbols
    QHash<quint8, unsigned long> fBorrowed; // spare keycode -> keysym it carries now
    QHash<quint8, QList<unsigned long>> fOriginal; // symbols of a lent keycode that had some
    int fNextSpare = 0;
    std::chrono::milliseconds fSettle{20};
};

} // namespace vdk
