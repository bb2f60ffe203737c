// Precompiled for the test executables: the Windows headers and GoogleTest.
#include "windows_headers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
