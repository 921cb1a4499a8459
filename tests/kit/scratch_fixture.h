// Unit tests that read and write game files run in a scratch game
// directory of their own, made the current directory for the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit/game_directory.h"

class InScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.Path().empty());
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override
    {
        if (!old_.empty())
            std::filesystem::current_path(old_);
    }

    kit::GameDirectory dir_;
    std::filesystem::path old_;
};
