// The precompiled header of the tests and their fixtures: the program's, and GoogleTest.
#pragma once

#include "program.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
