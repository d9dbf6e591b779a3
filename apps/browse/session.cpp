// session.cpp - keys to requests to the view, and the frame drawn.
#include "session.h"

#include <curses.h>

#include <string>

#include "cells.h"
#include "keys.h"

namespace browse {

namespace {

std::vector<std::string> ColumnNames(const Feed &feed) {
    std::vector<std::string> names;
    for (size_t c = 0; c < feed.columns(); ++c) {
        names.push_back(feed.ColumnName(c));
    }
    return names;
}

// The wheel's turn as the arrows' requests; other mouse events do nothing.
std::vector<Input> MouseInputs() {
    MEVENT event{};
    if (getmouse(&event) != OK) {
        return {};
    }
    // A turn up wins if both buttons' bits are set in one event.
    const Request request = (event.bstate & BUTTON4_PRESSED) != 0   ? Request::LineUp
                            : (event.bstate & BUTTON5_PRESSED) != 0 ? Request::LineDown
                                                                    : Request::None;
    // One turn becomes kWheelLines separate inputs, so Key moves the view a line at a time, as for
    // that many arrow presses; an event without a wheel bit gives an empty list and Key does
    // nothing.
    return std::vector<Input>(request == Request::None ? 0 : kWheelLines, Input{request, 0});
}

} // namespace

// Members are built in the order the class declares them, so rows_ must stay declared before
// tasks_, which is built from it.
Session::Session(Loader &loader, const Feed &feed)
    : loader_(loader), feed_(feed), rows_(loader.cache(), loader.layout(), loader.longs()),
      tasks_(rows_, ColumnNames(feed), Rendering(ColumnKinds(feed)), &loader.budget()),
      widths_(ColumnKinds(feed)), record_(&loader.budget()) {
    rows_.ClaimFrom(loader.budget());
}

std::vector<Input> Session::InputsOf(int key) const {
    if (key == FunctionKey(KEY_MOUSE)) {
        return MouseInputs();
    }
    return {InputOf(key, KeymapOf(view_))};
}

void Session::Key(int key) {
    view_.loading = loader_.loading();
    for (const Input &input : InputsOf(key)) {
        HandleKey(view_, input, {loader_.rows(), PageRows(), feed_.columns(), PagerLines(view_)});
        // Taken after each input, not after the loop: the view holds a single action, which the
        // next input could replace.
        tasks_.Take(view_, PageRows());
    }
}

void Session::Frame(bool showRate) {
    // stopTold_ lets the reason be written once; without it every later frame would overwrite
    // newer messages.
    if (!stopTold_ && loader_.cut()) {
        view_.lastMessage = "the load stopped: " + loader_.message();
        stopTold_ = true;
    }
    widths_.Grow(rows_);
    // The step may move the cursor, replace the highlight or end a task, so it comes before Settle
    // and before the scene gathers what is drawn.
    tasks_.Step(view_, PageRows(), loader_.loading(), kSliceSeconds);
    Settle(view_, loader_.rows(), PageRows());
    Scene scene{loader_,
                feed_,
                rows_,
                tasks_.order(),
                widths_,
                tasks_.highlight(),
                tasks_.Activity(loader_.loading()),
                record_,
                showRate};
    Draw(view_, scene);
}

} // namespace browse
