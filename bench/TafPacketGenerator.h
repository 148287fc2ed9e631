#pragma once

#include <QByteArray>

// A TAF selection answer of `rows` points with the archive's 24 fields, deterministic for a
// given seed; about one row in twenty lacks its Gauss coordinates. Points lie in a square of
// `halfSide` metres around a point of fuso Ovest (80 km wide by default).
QByteArray generateTafPacket(int rows, unsigned seed = 1, double halfSide = 40000);
