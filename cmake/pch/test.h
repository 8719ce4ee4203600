// Precompiled for the test programs: the window set, GoogleTest and Qt Test.
#pragma once
#include "cmake/pch/ui.h"

#include <chrono>
#include <random>
#include <thread>

#include <QBuffer>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
