// The compiled half of the Python package ovexlimits: one Connection per open
// database, over the library's request facade as any host uses it. Arguments
// arrive already checked by the package's Python half; what this file adds is
// the release of the interpreter lock while the library works, the copy of
// each extraction into Python records, and the failure text taken from the
// library's own event.
#include <Python.h>
#include <datetime.h>
#include <dlfcn.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "msgrelay.h"
#include "ovex_limitsreadonlyrequests.h"

namespace py = pybind11;

namespace {

constexpr double kMissingNumber = -99999.0;
constexpr std::int32_t kMissingIdentifier = -1;
constexpr std::int32_t kOpenValidFrom = 0;
constexpr std::int32_t kOpenValidTo = 99999999;

// Each failure is reported once, on the thread whose call failed and before
// that call returns; the observer keeps the last text of each thread, so a
// call reads the text of its own failure and no other.
thread_local std::string lastEventText;
bool eventTextsObserved = false;

std::int32_t KeepEventText(std::int32_t, const stEventRecord* record) {
    try {
        lastEventText = record->message != nullptr ? record->message : "";
    } catch (...) {
        lastEventText.clear();  // no memory for the text: the failure keeps a generic one
    }
    return 1;  // taken: Python raises it, standard error need not show it too
}

// The library loads libMsgRelayLib.so by this same name at its first failure
// and is then handed the copy loaded here; an event-handler library without
// an observer entry point leaves the failures without their texts.
void ObserveEventTexts() {
    void* relay = dlopen(MRL_LIBRARY_FILE_NAME, RTLD_NOW);
    if (relay == nullptr) return;
    auto setObserver =
        reinterpret_cast<MRL_SetEventObserverFunction>(dlsym(relay, MRL_SET_EVENT_OBSERVER_NAME));
    if (setObserver == nullptr) return;  // the handle stays: the library will use the same copy
    setObserver(KeepEventText);
    eventTextsObserved = true;
}

// The exception classes of ovexlimits._errors, looked up once at import.
struct ErrorTypes {
    py::object openError;
    py::object queryError;
};
ErrorTypes* errorTypes = nullptr;

[[noreturn]] void Raise(const py::object& type, const std::string& what, std::string text) {
    if (text.empty()) {
        text = eventTextsObserved ? what + " failed and the library gave no reason"
                                  : what +
                                        " failed (the event-handler library in use keeps "
                                        "the reason to itself)";
    }
    py::object message = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    PyErr_SetObject(type.ptr(), message.ptr());
    throw py::error_already_set();
}

// A record's text field: NUL-terminated within its width; the empty text (a
// NULL column) becomes None. Bytes that are not UTF-8 become U+FFFD.
py::object Text(const char* field, std::size_t width) {
    const std::size_t length = strnlen(field, width);
    if (length == 0) return py::none();
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(field, static_cast<Py_ssize_t>(length), "replace"));
}

py::object Number(double value) {
    if (value == kMissingNumber) return py::none();
    PyObject* number = PyFloat_FromDouble(value);
    if (number == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(number);
}

py::object Identifier(std::int32_t value) {
    return value == kMissingIdentifier ? py::none() : py::object(py::int_(value));
}

py::object Day(std::int32_t yyyymmdd, std::int32_t openBound) {
    if (yyyymmdd == openBound) return py::none();
    PyObject* day = PyDate_FromDate(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    if (day == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(day);
}

// One extracted mask, copied out of the library's arrays while the
// interpreter lock is released.
struct CopiedMask {
    stOvexExams record;
    std::vector<stOvexMaskStep> steps;
};

class Connection {
  public:
    // maskType and stepType: the package's named-tuple classes Mask and Step.
    Connection(py::object maskType, py::object stepType)
        : maskType_(CheckRecordType(std::move(maskType))),
          stepType_(CheckRecordType(std::move(stepType))) {}

    void Open(const std::string& path) {
        RunUnlocked(errorTypes->openError, "opening '" + path + "'",
                    [&] { return facade_.openConnectionToOvexLimitsDb(path.c_str()) == OVEX_OK; });
    }

    void Close() {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        facade_.closeConnectionToOvexLimitsDb();
    }

    // exam 0: every mask of the request; 1 to 3: those of that examination.
    py::list Extract(int direction, const std::string& service, double frequency, double bandwidth,
                     std::uint32_t date, int exam, double selection) {
        stOvexServCode serviceCode{};
        std::strncpy(serviceCode.servCode, service.c_str(), sizeof serviceCode.servCode - 1);
        std::vector<CopiedMask> masks;
        RunUnlocked(errorTypes->queryError, "the extraction", [&] {
            stOvexExams* exams = nullptr;
            int count = 0;
            const auto linkDirection = static_cast<stOvexLinkDirectType>(direction);
            const stOvexStatus status =
                exam == 0 ? facade_.Extract_Limits(linkDirection, serviceCode, frequency, bandwidth,
                                                   date, &exams, &count)
                          : facade_.Extract_Limits_By_Examination(
                                static_cast<stOvexExamCode>(exam), linkDirection, serviceCode,
                                frequency, bandwidth, selection, date, &exams, &count);
            if (exams != nullptr) {
                CopyMasks(exams, count, masks);
                facade_.EmptyStOvexExams(exams, count);
            }
            return status != OVEX_ERROR;
        });
        py::list result(masks.size());
        for (std::size_t i = 0; i < masks.size(); ++i) {
            result[i] = MakeMask(masks[i]);
        }
        return result;
    }

    py::object LatitudeLimit(double latitude) {
        double limit = kMissingNumber;
        RunUnlocked(errorTypes->queryError, "the latitude request", [&] {
            return facade_.CalulationOvexLimitByLatitude(latitude, limit) != OVEX_ERROR;
        });
        return Number(limit);
    }

    py::object ServiceCode(const std::string& stationClass) {
        stOvexStnCls cls{};
        std::strncpy(cls.stnCls, stationClass.c_str(), sizeof cls.stnCls - 1);
        stOvexServCode service{};  // stays empty when no row matches
        RunUnlocked(errorTypes->queryError, "the service request", [&] {
            return facade_.GetServiceCodeFromClassOfStation(cls, service) != OVEX_ERROR;
        });
        return Text(service.servCode, sizeof service.servCode);
    }

  private:
    // Runs request (true when it succeeded) with the interpreter lock released
    // and this connection's lock held, so that the event text it leaves on
    // this thread is its own; raises errorType with that text when it failed.
    template <class Request>
    void RunUnlocked(const py::object& errorType, const std::string& what, Request request) {
        bool succeeded = false;
        std::string failure;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            lastEventText.clear();
            succeeded = request();
            if (!succeeded) failure = lastEventText;
        }
        if (!succeeded) Raise(errorType, what, failure);
    }

    static py::object CheckRecordType(py::object type) {
        if (!PyType_Check(type.ptr()) ||
            !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type.ptr()), &PyTuple_Type)) {
            throw py::type_error("a record type must be a subclass of tuple");
        }
        return type;
    }

    static void CopyMasks(const stOvexExams* exams, int count, std::vector<CopiedMask>& masks) {
        masks.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        for (std::size_t i = 0; i < masks.size(); ++i) {
            masks[i].record = exams[i];
            masks[i].record.steps = nullptr;
            if (exams[i].steps != nullptr && exams[i].nbSteps > 0) {
                masks[i].steps.assign(exams[i].steps, exams[i].steps + exams[i].nbSteps);
            }
        }
    }

    // A step of a time-table mask carries only its first two fields; the
    // other fifteen are None like a missing value.
    py::object MakeStep(const stOvexMaskStep& s, bool timeTable) const {
        const double fields[] = {s.ovexValue,      s.timePercent, s.adjustFact, s.rfBeamWdth,
                                 s.rfDiam,         s.esLongMin,   s.esLongMax,  s.esLatMin,
                                 s.esLatMax,       s.esMinGain,   s.esMinElev,  s.gsoBssLong,
                                 s.gsoMaxInclin,   s.ngsoMinAlt,  s.ngsoMaxAlt, s.esG2tMin,
                                 s.esEmiBdwidthMin};
        constexpr Py_ssize_t kFields = sizeof fields / sizeof fields[0];
        py::object step = NewRecord(stepType_, kFields);
        for (Py_ssize_t i = 0; i < kFields; ++i) {
            SetField(step, i, (timeTable && i >= 2) ? py::none() : Number(fields[i]));
        }
        return step;
    }

    py::object MakeMask(const CopiedMask& mask) const {
        const stOvexExams& r = mask.record;
        const Py_ssize_t stepCount = static_cast<Py_ssize_t>(mask.steps.size());
        py::object steps = py::reinterpret_steal<py::object>(PyTuple_New(stepCount));
        if (!steps) throw py::error_already_set();
        for (Py_ssize_t i = 0; i < stepCount; ++i) {
            PyTuple_SET_ITEM(steps.ptr(), i,
                             MakeStep(mask.steps[i], r.maskArgmt == 0).release().ptr());
        }
        py::object fields[] = {Text(r.rrReference, sizeof r.rrReference),
                               Text(r.ruleType, sizeof r.ruleType),
                               Day(r.validFrom, kOpenValidFrom),
                               Day(r.validTo, kOpenValidTo),
                               Identifier(r.maskId),
                               Identifier(r.maskArgmt),
                               Number(r.freqMin),
                               Number(r.freqMax),
                               Text(r.rrRegion, sizeof r.rrRegion),
                               Text(r.rrService, sizeof r.rrService),
                               Text(r.linkDirection, sizeof r.linkDirection),
                               Number(r.rfDiam),
                               Number(r.rfBandWdth),
                               Text(r.rfPattern, sizeof r.rfPattern),
                               Text(r.rfPatternRr, sizeof r.rfPatternRr),
                               std::move(steps)};
        constexpr Py_ssize_t kFields = sizeof fields / sizeof fields[0];
        py::object record = NewRecord(maskType_, kFields);
        for (Py_ssize_t i = 0; i < kFields; ++i) SetField(record, i, std::move(fields[i]));
        return record;
    }

    // An instance of a named-tuple class with its fields still to be set:
    // allocated as tuple.__new__ allocates it, without a call through Python
    // (an extraction makes some hundred of them).
    static py::object NewRecord(const py::object& type, Py_ssize_t fields) {
        auto* recordType = reinterpret_cast<PyTypeObject*>(type.ptr());
        PyObject* record = recordType->tp_alloc(recordType, fields);
        if (record == nullptr) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(record);
    }

    static void SetField(const py::object& record, Py_ssize_t index, py::object value) {
        PyTuple_SET_ITEM(record.ptr(), index, value.release().ptr());
    }

    // Copies share nothing here: each Connection is one facade of its own.
    Ovex_LimitsReadOnlyRequests facade_;
    // One call at a time reaches the facade, from whichever thread.
    std::mutex mutex_;
    py::object maskType_;
    py::object stepType_;
};

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The compiled part of ovexlimits; use the ovexlimits package, not this module.";
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw py::error_already_set();
    py::module_ errors = py::module_::import("ovexlimits._errors");
    errorTypes = new ErrorTypes{errors.attr("OpenError"), errors.attr("QueryError")};
    ObserveEventTexts();
    m.attr("event_texts_observed") = eventTextsObserved;

    py::class_<Connection>(m, "Connection")
        .def(py::init<py::object, py::object>(), py::arg("mask_type"), py::arg("step_type"))
        .def("open", &Connection::Open, py::arg("path"))
        .def("close", &Connection::Close)
        .def("extract", &Connection::Extract, py::arg("direction"), py::arg("service"),
             py::arg("frequency"), py::arg("bandwidth"), py::arg("date"), py::arg("exam"),
             py::arg("selection"))
        .def("latitude_limit", &Connection::LatitudeLimit, py::arg("latitude"))
        .def("service_code", &Connection::ServiceCode, py::arg("station_class"));
}
