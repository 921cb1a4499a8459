#include "data/maintenance.h"

#include <cstddef>
#include <string>
#include <vector>

#include "common/game_files.h"
#include "common/number_entry.h"
#include "common/random.h"
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "data/ship_table.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"

SeaSquare ArmadaPosition{13, 13};

namespace {

struct DayFile {
    int64_t Year, Month, Day, DayOfWeek, ArmadaX, ArmadaY;
};

std::vector<std::string> DayFileLines(const DayFile& day)
{
    return {std::to_string(day.Year),      std::to_string(day.Month),   std::to_string(day.Day),
            std::to_string(day.DayOfWeek), std::to_string(day.ArmadaX), std::to_string(day.ArmadaY)};
}

void WriteDayFile(const DayFile& day) { WriteTextLines(DayFileName, DayFileLines(day)); }

std::string TextOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Six whole numbers, one a line; anything else ends the run.
DayFile ReadDayFile()
{
    const std::vector<std::string> lines = ReadTextLines(DayFileName);
    int64_t values[6];
    for (size_t i = 0; i < 6; ++i) {
        if (i >= lines.size())
            FailFileOperation(DiskReadError);
        std::string text = lines[i];
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        if (!TryParseWholeNumber(text, &values[i]))
            FailFileOperation(InvalidNumericFormat);
    }
    return DayFile{values[0], values[1], values[2], values[3], values[4], values[5]};
}

// Centres a text by putting a blank on each side until it is 20 long.
std::string CentreInTwenty(std::string text)
{
    while (text.size() < 20)
        text = " " + text + " ";
    return text;
}

// The top captain's line of the bulletin as it stands, or none.
bool ReadTopCaptainLine(std::string* line)
{
    if (!FileExists(GameConfig.BulletinFile))
        return false;
    std::vector<std::string> lines = ReadTextLines(GameConfig.BulletinFile);
    lines.resize(std::max<size_t>(lines.size(), 6));
    *line = lines[5];
    return true;
}

// The gold every empty hold gets, and every player at a new month, in the
// file's number format once.
const Real48 FiveHundred = EncodeReal48(500.0);

// What every ship gets on a new day: repaired and given the day's turns;
// at the start of a month also its fortune reset.
void RepairShip(PlayerRecord& record, bool newMonth)
{
    record.Afloat = true;
    record.TurnsLeft = static_cast<uint16_t>(GameConfig.TurnsPerDay);
    if (newMonth) {
        record.GoldOnBoard = FiveHundred;
        record.GoldBuried = FiveHundred;
        record.Guns = 5;
        record.Crew = 5;
    }
}

// Outside a month's reset, an empty hold is filled with 500 taken from the
// buried gold as far as it goes.
bool HoldIsEmpty(const PlayerRecord& record) { return record.GoldOnBoard.Bytes[0] == 0; }

void FillEmptyHold(PlayerRecord& record)
{
    record.GoldOnBoard = FiveHundred;
    if (record.GoldBuried > 500.0)
        record.GoldBuried = record.GoldBuried - 500.0;
    else
        record.GoldBuried = 0.0;
}

// The pass over the user file as one patch of its records, written in place
// by the step: what every ship gets alike, each one's days without play
// counted, and the gold of those whose hold was empty. It is made from one
// read of the file under the players' lock, which the step holds until the
// patch is written.
void RepairShips(bool newMonth, StepJournal* step)
{
    PlayerRecord model{};
    RepairShip(model, newMonth);
    const auto field = [&model](const auto& member) {
        const char* bytes = reinterpret_cast<const char*>(&member);
        return RecordPatch::Field{bytes - reinterpret_cast<const char*>(&model), std::string(bytes, sizeof member)};
    };
    RecordPatch patch;
    patch.RecordSize = PlayerRecordSize;
    patch.InEvery = {field(model.Afloat), field(model.TurnsLeft)};
    if (newMonth)
        patch.InEvery.insert(patch.InEvery.end(),
                             {field(model.Guns), field(model.GoldBuried), field(model.GoldOnBoard), field(model.Crew)});
    patch.ColumnOffset = offsetof(PlayerRecord, Inactive);
    patch.ColumnWidth = sizeof(Word16);
    // The buried gold and the hold, side by side in the record.
    static_assert(offsetof(PlayerRecord, GoldOnBoard) == offsetof(PlayerRecord, GoldBuried) + sizeof(Real48));
    patch.SomeOffset = offsetof(PlayerRecord, GoldBuried);
    patch.SomeWidth = 2 * sizeof(Real48);
    patch.Column.reserve(static_cast<size_t>(CountPlayers()) * sizeof(Word16));
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        Word16 inactive;
        inactive = static_cast<uint16_t>(record.Inactive + 1);
        patch.AddToColumn(&inactive);
        if (!newMonth && HoldIsEmpty(record)) {
            PlayerRecord filled = record;
            FillEmptyHold(filled);
            patch.AddForOne(slot, &filled.GoldBuried);
        }
        patch.Records = slot + 1;
        return true;
    });
    step->PatchRecords(UserFileName, std::move(patch));
}

// Last month's best captain into "sabrking.sco", from the bulletin as it
// stands, as part of the day's step.
void RecordLastMonth(StepJournal* step)
{
    std::string topCaptain;
    const MonthLines lines = ReadTopCaptainLine(&topCaptain) ? BuildLastMonthLines(topCaptain) : NoneMonthLines();
    step->WholeFile(KingFileName, TextOf({lines.First, lines.Second}));
}

void PlaceTreasureShips()
{
    for (int i = 1; i <= ShipCount; ++i) {
        ShipRecord& ship = ShipTable[i];
        ship.XPlane = static_cast<int16_t>(Random(11) + 2);
        ship.YPlane = static_cast<int16_t>(Random(12) + 1);
        ship.Sunk = false;
        ship.Treasure = static_cast<int16_t>(Random(29) + 1);
    }
    ShipTableValid = true;
}

} // namespace

MonthLines NoneMonthLines()
{
    return MonthLines{std::string(20, ' ') + "<<<" + std::string(15, ' ') + "None" + std::string(13, ' ') + ">>>",
                      std::string(21, ' ') + "\\\\\\" + std::string(15, ' ') + "$0" + std::string(13, ' ') + "///"};
}

MonthLines BuildLastMonthLines(std::string_view line)
{
    std::string gold = "$" + std::string(line.size() > 47 ? line.substr(47, 15) : std::string_view());
    std::string name(line.size() > 25 ? line.substr(25, 20) : std::string_view());
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.size() % 2 == 0)
        name.push_back(' ');
    return MonthLines{std::string(20, ' ') + "<<<" + std::string(6, ' ') + CentreInTwenty(name) + "     >>>",
                      std::string(21, ' ') + "\\\\\\" + std::string(5, ' ') + CentreInTwenty(gold) + "     ///"};
}

void PlaceArmada()
{
    Randomize();
    ArmadaPosition.XPlane = static_cast<int16_t>(Random(12) + 1);
    ArmadaPosition.YPlane = static_cast<int16_t>(Random(12) + 1);
}

void RunMaintenance()
{
    // One copy at a time: a second one started on a new day waits here,
    // then finds the day done.
    const LockedStep day(GameLock::Day);
    if (!FileExists(DayFileName)) {
        const ClockReading today = ReadClock();
        WriteDayFile(DayFile{today.Year, today.Month, today.Day - 1, today.DayOfWeek, 13, 13});
    }
    const DayFile stored = ReadDayFile();
    ArmadaPosition = SeaSquare{static_cast<int16_t>(stored.ArmadaX), static_cast<int16_t>(stored.ArmadaY)};

    const ClockReading today = ReadClock();
    if (today.Year == stored.Year && today.Month == stored.Month && today.Day == stored.Day &&
        today.DayOfWeek == stored.DayOfWeek) {
        LoadShips();
        // The record as the maintenance of another line may have left it.
        ReloadPlayer();
        return;
    }

    // The month's winner and the players' pass from one state of the user
    // file and the bulletin. The whole maintenance is one step: the month's
    // winner, the new user file, the log's day header, the ships and the
    // day file are written together, so that after a crash the day is done
    // once or not at all.
    StepJournal step;
    step.Hold(GameLock::Players);
    PrintLine(Black, White, Steady, "Repairing ships.");
    // The month's reset is folded into the day's pass over the user file;
    // the month's winner is taken from the bulletin, which that pass does
    // not touch.
    const bool newMonth = today.Day < stored.Day || today.Day == 1;
    RepairShips(newMonth, &step);
    if (newMonth)
        RecordLastMonth(&step);
    PrintLine(Black, White, Steady, "Doing daily maintenance.");
    PrintLine(Black, White, Steady, "Moving Spanish Armada.");
    PlaceArmada();
    PrintLine(Black, White, Steady, "Moving treasure ships.");
    PlaceTreasureShips();
    // The ships' lock before the log's: the locks' order.
    SaveShips(&step);
    LogEvent("DATE", &step);

    const ClockReading now = ReadClock();
    step.WholeFile(DayFileName, TextOf(DayFileLines(DayFile{now.Year, now.Month, now.Day, now.DayOfWeek,
                                                            ArmadaPosition.XPlane, ArmadaPosition.YPlane})));
    step.Commit();
    ReloadPlayer();
}
