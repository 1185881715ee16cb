// The "Quivelle" source of OBS Studio (id quivelle_source): the
// visualization of the sound of any source that has audio, drawn live.
// Its settings: audio_source (a source's name; empty for the desktop
// audio), width and height, double_rows, transparent_black.
#pragma once

#include <obs-module.h>

extern const obs_source_info quivelleSourceInfo;
