#pragma once

// Fakes of the window's seam for driving handlers without a toolkit. Each records what the
// handlers did in one shared log, so tests can check the order of the steps.

#include "app/controls.h"
#include "app/handler_context.h"
#include "app/window_layout.h"
#include "preview/feedback_target.h"
#include "preview/position_map.h"
#include "preview/preview_player.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

using CallLog = std::vector<std::string>;

class FakeFeedbackTarget : public FeedbackTarget {
public:
    bool exists() const override { return true; }
    void post(std::int32_t value) override { posted.push_back(value); }
    std::vector<std::int32_t> posted;
};

class FakeControls : public Controls {
public:
    explicit FakeControls(CallLog& log) : log(log)
    {
        for (const ControlLayout& c : windowLayout()) {
            captions[c.id] = std::string(c.text);
            contents[c.id] = std::string(c.text);
            visible[c.id] = c.shown;
            rects[c.id] = c.place;
        }
    }

    void setCaption(ControlId c, const std::string& text) override
    {
        log.push_back("caption " + name(c) + " " + text);
        captions[c] = text;
    }
    void setVisible(ControlId c, bool shown) override
    {
        log.push_back(std::string(shown ? "show " : "hide ") + name(c));
        visible[c] = shown;
    }
    std::string content(ControlId c) const override { return contents.at(c); }
    void setContent(ControlId c, const std::string& text) override
    {
        log.push_back("content " + name(c) + " " + text);
        contents[c] = text;
    }
    std::int32_t position(ControlId c) const override { return positions.count(c) ? positions.at(c) : 0; }
    void setPosition(ControlId c, std::int32_t value) override
    {
        log.push_back("position " + name(c) + " " + std::to_string(value));
        positions[c] = storedPosition(value);
    }
    void move(ControlId c, std::optional<std::int32_t> left, std::optional<std::int32_t> top,
              std::optional<std::int32_t> width, std::optional<std::int32_t> height) override
    {
        rects[c] = movedRect(rects[c], left, top, width, height);
        log.push_back("move " + name(c) + " " + std::to_string(rects[c].left) + " " +
                      std::to_string(rects[c].width));
    }
    std::shared_ptr<FeedbackTarget> feedbackTarget(ControlId c) override
    {
        auto& t = targets[c];
        if (!t)
            t = std::make_shared<FakeFeedbackTarget>();
        return t;
    }

    static std::string name(ControlId c) { return std::string(controlObjectName(c)); }

    CallLog& log;
    std::map<ControlId, std::string> captions;
    std::map<ControlId, std::string> contents;
    std::map<ControlId, bool> visible;
    std::map<ControlId, Rect> rects;
    std::map<ControlId, std::int32_t> positions{{ControlId::positionSlider, 1}};
    std::map<ControlId, std::shared_ptr<FakeFeedbackTarget>> targets;
};

struct ShownMessage {
    std::string text;
    MessageStyle style;
    std::string title;
};

class FakeMessageBoxes : public MessageBoxes {
public:
    explicit FakeMessageBoxes(CallLog& log) : log(log) {}
    void show(const std::string& text, MessageStyle style, const std::string& title) override
    {
        log.push_back("message " + text);
        shown.push_back({text, style, title});
        if (whileOpen)
            whileOpen(); // events handled nested in the box's wait
    }
    CallLog& log;
    std::vector<ShownMessage> shown;
    std::function<void()> whileOpen;
};

// Answers each run() with the next scripted choice: a path confirms it, nullopt cancels.
class FakeFileDialog : public FileDialog {
public:
    explicit FakeFileDialog(CallLog& log) : log(log) {}
    void setType(Type t) override
    {
        log.push_back("dialog type " + std::to_string(t));
        type = t;
    }
    void setFilter(const std::string& f) override
    {
        log.push_back("dialog filter " + f);
        filter = f;
    }
    std::string fileName() const override { return name; }
    bool run() override
    {
        log.push_back("dialog run");
        openedOn.push_back(name);
        if (whileOpen)
            whileOpen(); // events handled nested in the dialog's wait
        std::optional<std::string> choice = choices.empty() ? std::nullopt : choices.front();
        if (!choices.empty())
            choices.pop_front();
        if (!choice)
            return false;
        name = *choice;
        return true;
    }
    CallLog& log;
    Type type = open;
    std::string filter;
    std::string name;
    std::deque<std::optional<std::string>> choices;
    std::vector<std::string> openedOn;
    std::function<void()> whileOpen;
};

class FakePlayer : public PreviewPlayer {
public:
    explicit FakePlayer(CallLog& log) : log(log) {}
    void play(const std::string& path, std::int32_t start, std::shared_ptr<FeedbackTarget> target) override
    {
        log.push_back("play " + path + " " + std::to_string(start));
        lastTarget = std::move(target);
        if (failure)
            failure(); // throws as a real player that cannot start its thread would
    }
    void pause() override { log.push_back("pause"); }
    void stop() override { log.push_back("stop"); }
    CallLog& log;
    std::shared_ptr<FeedbackTarget> lastTarget;
    std::function<void()> failure;
};

// The fakes of the window and of the player on one log: everything a handler works on but the
// job state and the files, which each test chooses.
struct FakeUi {
    CallLog log;
    FakeControls controls{log};
    FakeMessageBoxes messages{log};
    FakeFileDialog dialog{log};
    FakePlayer player{log};
    PositionMaps maps;

    HandlerContext contextWith(JobState& state, FileAccess& files)
    {
        return {state, controls, messages, dialog, player, files, maps};
    }
};
