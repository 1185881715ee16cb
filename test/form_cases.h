// The cases on which every form of a stage must draw what its plain form
// draws: shared by the native stage tests and the WebAssembly's own check
// (web/check_exports.cpp), which Node runs.
#pragma once

// The rotation at every angle from -7 to 7 radians, in steps of 0.0137.
constexpr double formAnglesFrom = -7.0, formAnglesTo = 7.0, formAngleStep = 0.0137;

// The surface output at width x height with its pitch, including the
// awkward sizes: widths just above 256 and around multiples of 8, long
// runs, negative pitches, and widths past 262,144 whose step is 0.
constexpr int formSurfaces[][3] = {
    {256, 3, 256},   {257, 5, -300},      {263, 7, 263},       {300, 2, 301},
    {511, 9, 512},   {1000, 11, -1000},   {4095, 3, 4095},     {4097, 3, 4100},
    {9000, 2, 9000}, {100, 5, 100},       {255, 4, -255},      {1921, 3, 1921},
    {1280, 9, 1280}, {262144, 1, 262144}, {262145, 3, 262145}, {300001, 1, -300001}};
