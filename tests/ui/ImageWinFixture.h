// Shared set-up of the image window tests: real windows made through the
// factory for images the test owns, shown on the offscreen platform.
#pragma once

#include "model/Image.h"
#include "ui/Application.h"
#include "ui/ImageWin.h"
#include "ui/Seams.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ImageWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindowFactory();
        SetExceptionDisplay([this](const std::string& message) { shownErrors.push_back(message); });
    }
    void TearDown() override
    {
        SetExceptionDisplay(nullptr);
        images.clear();
        SetImageWindowFactory(nullptr);
        SetMainDockSite(nullptr);
        SetSaveDialogHook(nullptr);
        SetDialogFolder("");
    }

    // A w x h image of kind K with a window; three-channel integer images get
    // a pattern of distinct values per channel.
    template <class K> K* Make(int w, int h)
    {
        auto img = std::make_unique<K>();
        img->Resize(w, h);
        for (int c = 0; c < K::kChannels; ++c)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img->layer[c][y][x] = typename K::Element((x * 3 + y * 5 + c * 60) % 256);
        img->MakeImageWin();
        K* raw = img.get();
        images.push_back(std::move(img));
        return raw;
    }

    // Shows the window floating at a size where the whole test image fits.
    static TFormImageWin* Shown(Image* img, int w = 700, int h = 500)
    {
        TFormImageWin* win = Win(img);
        win->resize(w, h);
        img->ShowImageWin();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        return win;
    }

    static TFormImageWin* Win(Image* img)
    {
        return dynamic_cast<TFormImageWin*>(img->imageWin.get());
    }

    void Destroy(Image* img)
    {
        for (auto it = images.begin(); it != images.end(); ++it)
            if (it->get() == img) {
                images.erase(it);
                return;
            }
    }

    static QScrollBar* HBar(TFormImageWin* w) { return w->ScrollBox1->horizontalScrollBar(); }
    static QScrollBar* VBar(TFormImageWin* w) { return w->ScrollBox1->verticalScrollBar(); }

    // Types a value into an editable box the way a user's edit reaches the
    // window's change handler.
    static void Type(QComboBox* box, const char* text)
    {
        box->setEditText(QString::fromUtf8(text));
        emit box->lineEdit()->textEdited(box->currentText());
    }

    std::vector<std::unique_ptr<Image>> images;
    std::vector<std::string> shownErrors;  // through the exception display
};

inline bool operator==(const Rect& a, const Rect& b) { return SameRect(a, b); }
inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
