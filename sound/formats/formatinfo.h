// Info's look at the formats beside WAV, .sam and .smp (their rows'
// describe and show, formattable.h): what each header says, read without the
// sample data but where a decoder must be asked how many frames it gives,
// and agreeing with what a load takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fileio.h"
#include "sound/formats/infolines.h"
#include "sound/formats/sampleinfo.h"

void DescribeAiffInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                      TSampleInfo& info);
void DescribeFlacInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                      TSampleInfo& info);
void DescribeSvxInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void DescribeItsInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void DescribeOggInfo(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
void DescribeMp3Info(TInputFile& file, const std::string& path, const TInfoRequest& request,
                     TSampleInfo& info);
// A .smp that is a SampleVision file (the .smp row tells the two kinds
// apart by their first bytes).
void DescribeSampleVisionInfo(TInputFile& file, const std::string& path,
                              const TInfoRequest& request, TSampleInfo& info);

// The lines of any of them: the type, rate, length and samples, what the
// header says beyond those, and the instrument where the format holds one.
void ShowFormatInfo(const TSampleInfo& info, TInfoLines& lines);
