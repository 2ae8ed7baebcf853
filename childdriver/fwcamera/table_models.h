// The model classes that differ from the FireWire camera only by their row of
// the model table (texts, lists, board type, tag code, RGB filter).
#pragma once

#include "childdriver/fwcamera/model_camera.h"

namespace CV {

class AldrenKb final : public TableModel<model::kAldrenKb> { using TableModel::TableModel; };
class SabrelB final : public TableModel<model::kSabrelB> { using TableModel::TableModel; };
class SabrelIR final : public TableModel<model::kSabrelIR> { using TableModel::TableModel; };
class AldrenKd final : public TableModel<model::kAldrenKd> { using TableModel::TableModel; };
class AldrenKc final : public TableModel<model::kAldrenKc> { using TableModel::TableModel; };
class BrevikRa final : public TableModel<model::kBrevikRa> { using TableModel::TableModel; };
class AldrenKdv final : public TableModel<model::kAldrenKdv> { using TableModel::TableModel; };
class AldrenKcv final : public TableModel<model::kAldrenKcv> { using TableModel::TableModel; };
class AldrenKgl final : public TableModel<model::kAldrenKgl> { using TableModel::TableModel; };
class BrevikRal final : public TableModel<model::kBrevikRal> { using TableModel::TableModel; };
class AldrenKfl final : public TableModel<model::kAldrenKfl> { using TableModel::TableModel; };
class AldrenOEM1 final : public TableModel<model::kAldrenOEM1> { using TableModel::TableModel; };
class AldrenOEM2 final : public TableModel<model::kAldrenOEM2> { using TableModel::TableModel; };

}  // namespace CV
