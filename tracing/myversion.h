#pragma once

// The program's version, set once by the build.

// What the window's caption and About show: major and minor ("6.0").
const char* MyProductVersion();
// The file version of the system block: four numbers ("6.0.0.0").
const char* MyFileVersion();
