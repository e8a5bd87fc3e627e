// KaAnalyzedFrame: a frame of system-variable values as an analysis hands it
// over, one record per variable in id order. Frames and motions take their
// values from it (KaFrame::setValuesFrom, KaMotion::mergeAnalyzedFrame).
#pragma once

#include "toolkit/containers/KtArray.h"

// One analysed system variable: a leading number of the analysis, which
// nothing here uses, and the value.
struct KaAnalyzedVar {
    int id = 0;
    float value = 0;
};

// The frame id and a pointer to the record of every system variable, in id
// order; the records are not owned. A null pointer stands for the value 0.
struct KaAnalyzedFrame {
    int id = 0;
    KtDArray<const KaAnalyzedVar*> variables;
};
