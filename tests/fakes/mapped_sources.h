// SPDX-License-Identifier: MIT
#pragma once

// Real files, the real position map cache and libmpg123 under the fake window and player, driven
// through the real routing: sources are taken as the user takes them and mapped as the player
// maps them, and their loudness is measured on a work thread that runs on the test's thread.

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "engine/player_test_support.h"
#include "fakes/fake_ui.h"

#include <gtest/gtest.h>

#include <string>

class MappedSources : public testing::Test {
protected:
    void chooseSource(const std::string& name)
    {
        ui.view.choices.push_back(fixturePath(name));
        handlers.clicked(ControlId::sourceBrowseButton);
    }
    // What the player does before its first report, and before it tells that a source it
    // prepares is mapped.
    void mapAsThePlayerDoes(const std::string& name)
    {
        const OpenedSource source = files.openSource(fixturePath(name));
        ASSERT_TRUE(source.file);
        ASSERT_TRUE(ui.maps.mapOf(*source.file));
    }

    FakeUi ui;
    JobState state;
    PosixFileAccess files;
    HandlerContext context = [this] {
        ui.makeDecoder = makeMpg123Decoder;
        return ui.contextWith(state, files);
    }();
    JobHandlers handlers{context};
};
