// The program's three forms with real image windows, as start-up makes them,
// plus helpers to put test images in the slots and files in a temporary folder.
#pragma once

#include "model/Image.h"
#include "ui/Application.h"
#include "ui/ImageWin.h"
#include "ui/MainWindows.h"
#include "ui/Seams.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindowFactory();
        SetExceptionDisplay([this](const std::string& message) { shownErrors.push_back(message); });
        // The question before unsaved results go is answered, never left
        // waiting for a click; a test that cares answers it itself.
        SetSaveChangesHook([this](const std::string& text) {
            saveChangesAsked.push_back(text);
            return SaveChangesAnswer::Discard;
        });
        form1 = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        aboutBox = std::make_unique<TAboutBox>();
        ConnectMainWindows(*form1, *form2);
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        aboutBox.reset();
        form2.reset();
        form1.reset();
        SetImageWindowFactory(nullptr);
        SetExceptionDisplay(nullptr);
        SetSaveChangesHook(nullptr);
        SetDialogFolder("");
    }

    // A three-channel working image of w x h whose sample c at (x, y) is f(c, x, y).
    Int3chImage* PutWorkImage(int w, int h, const std::function<int(int, int, int)>& f)
    {
        Int3chImage* image = form1->UseInt3chImage();
        image->Resize(w, h);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image->layer[c][y][x] = f(c, x, y);
        image->colorSpace = 0;
        form1->FinishImage("test");
        return image;
    }

    Int3chImage* PutConstantWorkImage(int w, int h, int value)
    {
        return PutWorkImage(w, h, [value](int, int, int) { return value; });
    }

    std::string TempPath(const std::string& name) const
    {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TAboutBox> aboutBox;
    std::vector<std::string> shownErrors;
    std::vector<std::string> saveChangesAsked;
    QTemporaryDir dir;
};
