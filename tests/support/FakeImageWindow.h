// A window that records what images ask of it, for tests of core without a
// real image window.
#pragma once

#include "model/Image.h"

#include <string>
#include <vector>

class FakeImageWindow : public ImageWindow {
public:
    explicit FakeImageWindow(std::vector<std::string>* log) : log_(log) {}
    ~FakeImageWindow() override { Record("destroyed"); }

    void UpdateDisplay(bool recompute) override
    {
        Record(recompute ? "update(true)" : "update(false)");
    }
    void ShowAndActivate() override
    {
        visible = true;
        Record("show");
    }
    void HideWindow() override
    {
        visible = false;
        Record("hide");
    }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& c) override { caption = c; }
    bool IsVisible() const override { return visible; }
    void CloseWindow() override
    {
        visible = false;
        Record("close");
    }

    std::string caption = "Image0";
    bool visible = false;

private:
    void Record(const char* what)
    {
        if (log_) log_->push_back(what);
    }
    std::vector<std::string>* log_;
};

// Installs a factory that makes FakeImageWindows logging into `log`, and
// removes it again at the end of the scope.
class ScopedFakeWindowFactory {
public:
    explicit ScopedFakeWindowFactory(std::vector<std::string>* log)
    {
        SetImageWindowFactory([log](Image*) { return std::make_unique<FakeImageWindow>(log); });
    }
    ~ScopedFakeWindowFactory() { SetImageWindowFactory(nullptr); }
};
