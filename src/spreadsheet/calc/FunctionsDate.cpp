// Dates and times as serial numbers of the 1900 date system.
#include <algorithm>
#include <cmath>
#include <set>

#include "spreadsheet/calc/FunctionSupport.h"

namespace lorvane::sheet::calc {

namespace {

// A date argument: a number (its whole days) or a text that reads as a date.
bool serialArg(Call& c, std::size_t i, double& out, Value& error) {
    // The argument is reduced to one value and converted by the evaluator's toNumber. Negative
    // serials give #NUM!. The value is not floored here, so callers that need whole days floor it
    // themselves.
    Value v = c.ev.scalar(c.arg(i));
    if (!c.ev.toNumber(v, out, error)) return false;
    if (out < 0) {
        error = Value::err(kNum);
        return false;
    }
    return true;
}
// This works like CALC_NUMBER but goes through serialArg, so negative dates are also rejected. It
// needs a Call named c in scope and returns the error from the enclosing function.
#define CALC_DATE(var, index) \
    double var = 0;           \
    if (Value e_; !serialArg(c, index, var, e_)) return e_

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12, because the table is indexed by m - 1 without a check.
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

Value date(Call& c) {
    CALC_NUMBER(y, 0);
    CALC_NUMBER(m, 1);
    CALC_NUMBER(d, 2);
    int year = static_cast<int>(std::trunc(y));
    if (year < 0 || year > 9999) return Value::err(kNum);
    // Years 0..1899 are taken as offsets from 1900, so DATE(99,1,1) is in 1999. Month and day are
    // truncated but not range-checked before serialFromDate, and the resulting serial must fall in
    // 0..2958465.
    if (year < 1900) year += 1900;
    double s = serialFromDate(year, static_cast<int>(std::trunc(m)), static_cast<int>(std::trunc(d)));
    if (s < 0 || s > 2958465) return Value::err(kNum);
    return Value::num(s);
}

Value yearFn(Call& c) {
    CALC_DATE(s, 0);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    return Value::num(y);
}
Value monthFn(Call& c) {
    CALC_DATE(s, 0);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    return Value::num(m);
}
Value dayFn(Call& c) {
    CALC_DATE(s, 0);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    return Value::num(d);
}

long secondsOfDay(double serial) {
    double frac = serial - std::floor(serial);
    // The fraction is rounded to the nearest second, and the modulo turns a full day back into 0.
    // A fraction of 0.999999 gives 86399.91, which rounds to 86400 and becomes 0.
    long s = std::lround(frac * 86400.0);
    return s % 86400;
}
Value hour(Call& c) {
    CALC_DATE(s, 0);
    // Whole seconds divided by 3600 give the hour: 0.75 is 64800 seconds, which is hour 18.
    return Value::num(static_cast<double>(secondsOfDay(s) / 3600));
}
Value minute(Call& c) {
    CALC_DATE(s, 0);
    return Value::num(static_cast<double>(secondsOfDay(s) / 60 % 60));
}
Value second(Call& c) {
    CALC_DATE(s, 0);
    return Value::num(static_cast<double>(secondsOfDay(s) % 60));
}
Value time(Call& c) {
    CALC_NUMBER(h, 0);
    CALC_NUMBER(m, 1);
    CALC_NUMBER(s, 2);
    // Each part is truncated first, so TIME(0,0,90.9) uses 90 seconds. A negative total gives
    // #NUM!, and totals of a day or more wrap, so TIME(25,0,0) gives 1/24.
    double total = std::trunc(h) * 3600 + std::trunc(m) * 60 + std::trunc(s);
    if (total < 0) return Value::err(kNum);
    return Value::num(std::fmod(total, 86400.0) / 86400.0);
}
// The time part of the evaluator's clock value is dropped.
Value today(Call& c) { return Value::num(std::floor(c.ev.now())); }
Value now(Call& c) { return Value::num(c.ev.now()); }

Value datevalue(Call& c) {
    CALC_TEXT(s, 0);
    double d;
    bool dateLike = false;
    for (char ch : s)
        if (std::isalpha(static_cast<unsigned char>(ch)) || ch == '/' || ch == '-') dateLike = true;
    // Text counts as a date only if parseNumberText reads it and it holds a letter, '/' or '-'. A
    // bare "45000" is therefore rejected and falls to the pattern below.
    if (!parseNumberText(s, d) || !dateLike) {
        // 2024年5月1日
        int y = 0, m = 0, dd = 0;
        // sscanf matches the marker characters byte for byte. The parsed parts go to
        // serialFromDate without a range check.
        if (std::sscanf(s.c_str(), "%d年%d月%d日", &y, &m, &dd) == 3) return Value::num(serialFromDate(y, m, dd));
        return Value::err(kValue);
    }
    return Value::num(std::floor(d));
}
Value timevalue(Call& c) {
    CALC_TEXT(s, 0);
    double d;
    // The text must parse and contain ':'. Only the fractional part is kept, so a date-and-time
    // text gives just its time.
    if (!parseNumberText(s, d) || s.find(':') == std::string::npos) return Value::err(kValue);
    return Value::num(d - std::floor(d));
}

int weekdayOf(double serial) {  // 1 = Sunday
    long s = static_cast<long>(std::floor(serial));
    // Flooring comes first. Serial 1 gives (1+6)%7+1 = 1, Sunday, and serial 0 gives 7, Saturday.
    return static_cast<int>((s + 6) % 7) + 1;
}
Value weekday(Call& c) {
    CALC_DATE(s, 0);
    CALC_NUMBER_OR(t, 1, 1);
    int w = weekdayOf(s);  // Sunday 1 .. Saturday 7
    // The type is truncated, so 1.9 acts as 1. Each case shifts the Sunday-based w to a week that
    // starts on another day. With type 2, Monday (w = 2) gives (2+5)%7+1 = 1. Type 3 numbers
    // Monday 0 through Sunday 6.
    switch (static_cast<int>(t)) {
    case 1: case 17: return Value::num(w);
    case 2: case 11: return Value::num((w + 5) % 7 + 1);
    case 3: return Value::num((w + 5) % 7);
    case 12: return Value::num((w + 4) % 7 + 1);
    case 13: return Value::num((w + 3) % 7 + 1);
    case 14: return Value::num((w + 2) % 7 + 1);
    case 15: return Value::num((w + 1) % 7 + 1);
    case 16: return Value::num(w % 7 + 1);
    default: return Value::err(kNum);
    }
}
Value weeknum(Call& c) {
    CALC_DATE(s, 0);
    CALC_NUMBER_OR(t, 1, 1);
    int type = static_cast<int>(t);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    // The week's Thursday decides it. The Thursday of the date's Monday-based week gives the
    // owning year, and whole weeks from that year's 1 January, plus one, give the week number. For
    // a Sunday, wd is 6 and the Thursday is three days earlier.
    if (type == 21) {  // ISO weeks
        double day = std::floor(s);
        int wd = (weekdayOf(day) + 5) % 7;  // Monday 0
        double thursday = day - wd + 3;
        int ty, tm, td;
        dateFromSerial(thursday, ty, tm, td);
        double jan1 = serialFromDate(ty, 1, 1);
        return Value::num(std::floor((thursday - jan1) / 7) + 1);
    }
    int start;  // first day of the week, 1 = Sunday
    switch (type) {
    case 1: case 17: start = 1; break;
    case 2: case 11: start = 2; break;
    case 12: start = 3; break;
    case 13: start = 4; break;
    case 14: start = 5; break;
    case 15: start = 6; break;
    case 16: start = 7; break;
    default: return Value::err(kNum);
    }
    double jan1 = serialFromDate(y, 1, 1);
    // offset is how far 1 January lies past the week's first day. With a Sunday start and 1
    // January on a Tuesday, offset is 2: 5 January gives floor(6/7)+1 = 1, and 6 January gives
    // floor(7/7)+1 = 2.
    int offset = (weekdayOf(jan1) - start + 7) % 7;
    return Value::num(std::floor((std::floor(s) - jan1 + offset) / 7) + 1);
}

Value edate(Call& c) {
    CALC_DATE(s, 0);
    CALC_NUMBER(months, 1);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    // Months are counted from year 0, so shifting is one integer sum. 31 January 2024 plus one
    // month lands in February, and the day is clipped to 29. A very negative shift gives a year
    // below 1900, which returns #NUM! before nm is used.
    int total = y * 12 + (m - 1) + static_cast<int>(std::trunc(months));
    int ny = total / 12, nm = total % 12 + 1;
    if (ny < 1900 || ny > 9999) return Value::err(kNum);
    return Value::num(serialFromDate(ny, nm, std::min(d, daysInMonth(ny, nm))));
}
Value eomonth(Call& c) {
    CALC_DATE(s, 0);
    CALC_NUMBER(months, 1);
    int y, m, d;
    dateFromSerial(s, y, m, d);
    int total = y * 12 + (m - 1) + static_cast<int>(std::trunc(months));
    int ny = total / 12, nm = total % 12 + 1;
    if (ny < 1900 || ny > 9999) return Value::err(kNum);
    // This uses the same month arithmetic as EDATE but always returns the month's last day.
    return Value::num(serialFromDate(ny, nm, daysInMonth(ny, nm)));
}

Value datedif(Call& c) {
    CALC_DATE(a, 0);
    CALC_DATE(b, 1);
    CALC_TEXT(unit, 2);
    a = std::floor(a);
    b = std::floor(b);
    if (a > b) return Value::err(kNum);
    int y1, m1, d1, y2, m2, d2;
    dateFromSerial(a, y1, m1, d1);
    dateFromSerial(b, y2, m2, d2);
    std::string u = upperText(unit);
    // Both dates are floored before this point. months counts whole months, one fewer when the
    // end's day of month is before the start's: 31 January to 28 February gives 0.
    int months = (y2 - y1) * 12 + (m2 - m1) - (d2 < d1 ? 1 : 0);
    if (u == "D") return Value::num(b - a);
    if (u == "M") return Value::num(months);
    if (u == "Y") return Value::num(months / 12);
    if (u == "YM") return Value::num(months % 12);
    if (u == "MD") {
        if (d2 >= d1) return Value::num(d2 - d1);
        // When the end's day is earlier, the days are counted from the start day within the month
        // before the end. 31 January to 1 March 2023 gives 28 - 31 + 1 = -2, which is clamped to
        // 0.
        int pm = m2 == 1 ? 12 : m2 - 1, py = m2 == 1 ? y2 - 1 : y2;
        return Value::num(daysInMonth(py, pm) - d1 + d2 < 0 ? 0 : daysInMonth(py, pm) - d1 + d2);
    }
    if (u == "YD") {
        // This finds the latest anniversary of the start's month and day that is not after b. The
        // day is clipped to the month's length, so a 29 February anniversary falls on 28 February
        // in other years.
        int y = (m2 > m1 || (m2 == m1 && d2 >= d1)) ? y2 : y2 - 1;
        double start = serialFromDate(y, m1, std::min(d1, daysInMonth(y, m1)));
        return Value::num(b - start);
    }
    return Value::err(kNum);
}

// Weekend days (1 = Sunday .. 7 = Saturday) of NETWORKDAYS.INTL / WORKDAY.INTL.
bool weekendMask(Call& c, std::size_t i, bool mask[8], Value& error) {
    std::fill(mask, mask + 8, false);
    // Index 0 is unused, and the default is Sunday (1) plus Saturday (7). NETWORKDAYS and WORKDAY
    // pass index 99, which is beyond their argument limits, so c.has fails and the default stays.
    mask[1] = mask[7] = true;
    if (!c.has(i)) return true;
    Value v = c.ev.scalar(c.arg(i));
    if (v.isText()) {
        // A string must be exactly seven '0'/'1' characters and must not be all ones.
        if (v.text.size() != 7 || v.text.find_first_not_of("01") != std::string::npos || v.text == "1111111") {
            error = Value::err(kValue);
            return false;
        }
        // Monday first.
        for (int k = 0; k < 7; ++k) mask[(k + 1) % 7 + 1] = v.text[static_cast<std::size_t>(k)] == '1';
        return true;
    }
    double d;
    if (!c.ev.toNumber(v, d, error)) return false;
    int n = static_cast<int>(d);
    std::fill(mask, mask + 8, false);
    // Codes 1..7 mark two adjacent days: 1 gives Saturday and Sunday, 2 gives Sunday and Monday, 7
    // gives Friday and Saturday. Codes 11..17 mark one day: 11 is Sunday, and 12..17 map through n
    // - 10 to Monday..Saturday.
    if (n >= 1 && n <= 7) {
        // 1: Sat+Sun, 2: Sun+Mon, ... 7: Fri+Sat
        int first = n == 1 ? 7 : n - 1;
        mask[first] = true;
        mask[first % 7 + 1] = true;
    } else if (n >= 11 && n <= 17) {
        mask[n == 11 ? 1 : n - 10] = true;
    } else {
        error = Value::err(kNum);
        return false;
    }
    return true;
}

bool holidaysOf(Call& c, std::size_t i, std::set<long>& out, Value& error) {
    if (!c.has(i)) return true;
    bool ok = true;
    // Empty values are skipped, and each other value is floored to a whole day, with the set
    // dropping duplicates. The first value that does not convert stops the walk and leaves its
    // error in error.
    c.ev.forEach(c.arg(i), [&](const Value& v, bool) {
        if (!ok) return;
        double d;
        if (v.isEmpty()) return;
        if (!c.ev.toNumber(v, d, error)) { ok = false; return; }
        out.insert(static_cast<long>(std::floor(d)));
    });
    return ok;
}

Value networkdaysWith(Call& c, std::size_t weekendArg, std::size_t holidayArg) {
    CALC_DATE(a, 0);
    CALC_DATE(b, 1);
    bool weekend[8];
    std::set<long> holidays;
    Value e;
    if (!weekendMask(c, weekendArg, weekend, e) || !holidaysOf(c, holidayArg, holidays, e)) return e;
    long s = static_cast<long>(std::floor(a)), t = static_cast<long>(std::floor(b));
    int sign = 1;
    if (s > t) { std::swap(s, t); sign = -1; }
    long n = 0;
    // The loop counts day by day with both ends included, so the cost grows with the span.
    // Reversed dates give the same count, negated.
    for (long d = s; d <= t; ++d)
        if (!weekend[weekdayOf(static_cast<double>(d))] && !holidays.count(d)) ++n;
    return Value::num(static_cast<double>(sign * n));
}
Value networkdays(Call& c) { return networkdaysWith(c, 99, 2); }
Value networkdaysIntl(Call& c) { return networkdaysWith(c, 2, 3); }

Value workdayWith(Call& c, std::size_t weekendArg, std::size_t holidayArg) {
    CALC_DATE(a, 0);
    CALC_NUMBER(days, 1);
    bool weekend[8];
    std::set<long> holidays;
    Value e;
    if (!weekendMask(c, weekendArg, weekend, e) || !holidaysOf(c, holidayArg, holidays, e)) return e;
    long d = static_cast<long>(std::floor(a));
    long left = static_cast<long>(std::trunc(days));
    int step = left < 0 ? -1 : 1;
    left = std::labs(left);
    // The walk steps one day at a time, and only working days use up the count, so the start day
    // is never counted. Zero days returns the floored start, even if it falls on a weekend. A walk
    // that leaves 0..2958465 returns #NUM!.
    while (left > 0) {
        d += step;
        if (!weekend[weekdayOf(static_cast<double>(d))] && !holidays.count(d)) --left;
        if (d < 0 || d > 2958465) return Value::err(kNum);
    }
    return Value::num(static_cast<double>(d));
}
Value workday(Call& c) { return workdayWith(c, 99, 2); }
Value workdayIntl(Call& c) { return workdayWith(c, 2, 3); }

Value days(Call& c) {
    CALC_DATE(b, 0);
    CALC_DATE(a, 1);
    // Argument 0 is the end date, so the result is end minus start, with both floored.
    return Value::num(std::floor(b) - std::floor(a));
}

Value days360(Call& c) {
    CALC_DATE(a, 0);
    CALC_DATE(b, 1);
    bool european = false;
    if (c.has(2)) {
        if (Value e; !c.ev.toBool(c.ev.scalar(c.arg(2)), european, e)) return e;
    }
    int y1, m1, d1, y2, m2, d2;
    dateFromSerial(a, y1, m1, d1);
    dateFromSerial(b, y2, m2, d2);
    // The European method turns any 31st into the 30th. The US method also turns a start on
    // February's last day into 30, and moves an end on the 31st only when the start day is now 30
    // or more. 28 February to 31 March 2023 gives 30 + 30 - 30 = 30.
    if (european) {
        if (d1 == 31) d1 = 30;
        if (d2 == 31) d2 = 30;
    } else {
        bool lastFeb1 = m1 == 2 && d1 == daysInMonth(y1, 2);
        if (d1 == 31 || lastFeb1) d1 = 30;
        if (d2 == 31 && d1 >= 30) d2 = 30;
    }
    return Value::num((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1));
}

Value yearfrac(Call& c) {
    CALC_DATE(a, 0);
    CALC_DATE(b, 1);
    CALC_NUMBER_OR(basisD, 2, 0);
    int basis = static_cast<int>(basisD);
    a = std::floor(a);
    b = std::floor(b);
    // Swapping the dates means the fraction is never negative.
    if (a > b) std::swap(a, b);
    int y1, m1, d1, y2, m2, d2;
    dateFromSerial(a, y1, m1, d1);
    dateFromSerial(b, y2, m2, d2);
    switch (basis) {
    case 0: {
        if (d1 == 31) d1 = 30;
        if (d2 == 31 && d1 == 30) d2 = 30;
        // When the start is February's last day, the day is set to 30. An end on February's last
        // day is moved to 30 only in that case.
        if (m1 == 2 && d1 == daysInMonth(y1, 2)) {
            d1 = 30;
            if (m2 == 2 && d2 == daysInMonth(y2, 2)) d2 = 30;
        }
        return Value::num(((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1)) / 360.0);
    }
    case 1: {
        double yearDays;
        // Within one year, that year's length is used. For less than a year across a year
        // boundary, 366 is used when a leap y1 starts before March or a leap y2 ends on or after
        // 29 February. Otherwise the mean length of all years y1..y2 is used: 2023..2025 gives
        // 1096/3.
        if (y1 == y2) yearDays = leapYear(y1) ? 366 : 365;
        else if ((y2 - y1 == 1) && (m2 < m1 || (m2 == m1 && d2 <= d1))) {
            bool leap = (leapYear(y1) && (m1 < 3)) || (leapYear(y2) && (m2 > 2 || (m2 == 2 && d2 == 29)));
            yearDays = leap ? 366 : 365;
        } else {
            double total = 0;
            for (int y = y1; y <= y2; ++y) total += leapYear(y) ? 366 : 365;
            yearDays = total / (y2 - y1 + 1);
        }
        return Value::num((b - a) / yearDays);
    }
    case 2: return Value::num((b - a) / 360.0);
    case 3: return Value::num((b - a) / 365.0);
    case 4: {
        // In basis 4, any 31st becomes the 30th, with no February rule.
        if (d1 == 31) d1 = 30;
        if (d2 == 31) d2 = 30;
        return Value::num(((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1)) / 360.0);
    }
    default: return Value::err(kNum);
    }
}

}  // namespace

// Each row holds a name, an implementation, the minimum and maximum argument counts, and flags.
// TODAY and NOW are volatile. ISOWEEKNUM keeps only the date, appends type 21 and reuses weeknum.
void addDateFunctions(std::vector<FunctionInfo>& table) {
    table.insert(table.end(), {
        {"DATE", date, 3, 3},
        {"YEAR", yearFn, 1, 1},
        {"MONTH", monthFn, 1, 1},
        {"DAY", dayFn, 1, 1},
        {"HOUR", hour, 1, 1},
        {"MINUTE", minute, 1, 1},
        {"SECOND", second, 1, 1},
        {"TIME", time, 3, 3},
        {"TODAY", today, 0, 0, kVolatile},
        {"NOW", now, 0, 0, kVolatile},
        {"DATEVALUE", datevalue, 1, 1},
        {"TIMEVALUE", timevalue, 1, 1},
        {"WEEKDAY", weekday, 1, 2},
        {"WEEKNUM", weeknum, 1, 2},
        {"ISOWEEKNUM", [](Call& c) { c.args.resize(1); c.args.push_back(Value::num(21)); return weeknum(c); }, 1, 1},
        {"EDATE", edate, 2, 2},
        {"EOMONTH", eomonth, 2, 2},
        {"DATEDIF", datedif, 3, 3},
        {"NETWORKDAYS", networkdays, 2, 3},
        {"NETWORKDAYS.INTL", networkdaysIntl, 2, 4},
        {"WORKDAY", workday, 2, 3},
        {"WORKDAY.INTL", workdayIntl, 2, 4},
        {"DAYS", days, 2, 2},
        {"DAYS360", days360, 2, 3},
        {"YEARFRAC", yearfrac, 2, 3},
    });
}

}  // namespace lorvane::sheet::calc
