// A job's target that exists must hold the source's format as it is: the copier writes the
// source's sectors into the target's tracks, and a disk of another kind or size would be
// left part old, part new. Both disks are looked at before anything is written.
#pragma once
#include <string>

#include "pc/disk/disk_argument.h"

namespace app::jobs {

// The type a disk holds ("1.4M"), or its shape in words for a layout of no type; empty
// when it cannot be read (a blank or unformatted disk, which takes any format).
std::string KindOnDisk(const pc::DiskSpec& disk);

// Throws JobRefused, naming both kinds, when `target` holds a disk of a kind other than
// `source_kind` (a KindOnDisk, or a type's name).
void RefuseTargetOfAnotherKind(const std::string& source_kind, const pc::DiskSpec& target);

// For a source on a drive of the host, which cannot tell how many sectors its tracks hold
// as an image can: what the copier leaves out of it when its layout holds more sectors a
// track than the copier's type at that density ("the source is a DMF 1.68M disk, 21
// sectors a track: the copier copies 18 of them"); empty for any other source.
std::string WhatTheCopierLeavesOut(const pc::DiskSpec& source);

}  // namespace app::jobs
