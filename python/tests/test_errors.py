"""Failures carry the library's own text, the text its event reports; bad
arguments never reach the library."""

import datetime
import math
import os
import re

import pytest

import ovexlimits

REQUEST = dict(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
               date=datetime.date(2024, 1, 15))


@pytest.fixture
def event_log(tmp_path, monkeypatch):
    """The event-handler library's log: the message of each line it wrote."""
    path = tmp_path / "events.log"
    monkeypatch.setenv("MSGRELAY_LOG", str(path))

    def messages():
        if not path.exists():
            return []
        return [re.sub(r"^error: (.*) \([^()]*:\d+\)$", r"\1", line)
                for line in path.read_text().splitlines()]
    return messages


def test_a_file_that_cannot_be_opened_raises_open_error_with_the_event_text(tmp_path, event_log):
    missing = tmp_path / "missing.sqlite"
    with pytest.raises(ovexlimits.OpenError) as raised:
        ovexlimits.open(missing)
    assert f"Could not find file '{missing}'" in str(raised.value)
    assert event_log() == [str(raised.value)]
    assert isinstance(raised.value, ovexlimits.Error)


def test_a_refused_query_raises_query_error_with_the_event_text(make_database, event_log):
    path = make_database("CREATE TABLE UNRELATED (X INTEGER);")
    with ovexlimits.open(path) as db:
        for request in (lambda: db.extract(**REQUEST), lambda: db.latitude_limit(10.0),
                        lambda: db.service_code("EC")):
            with pytest.raises(ovexlimits.QueryError) as raised:
                request()
            assert "no such table" in str(raised.value)
            assert event_log()[-1] == str(raised.value)
    assert len(event_log()) == 3


def test_a_jet_file_opens_and_a_refused_request_names_the_table():
    fixtures = os.environ.get("OVEX_TEST_FIXTURES", "")
    path = os.path.join(fixtures, "jet", "nwind.mdb")
    if not os.path.exists(path):
        pytest.skip(f"no Jet fixture at {path!r} (OVEX_TEST_FIXTURES)")
    with ovexlimits.open(path) as db:  # a Jet file without the limits tables
        with pytest.raises(ovexlimits.QueryError, match="no such table: RF_SERVICE_CLASS"):
            db.service_code("EC")


def test_an_event_taken_by_the_module_stays_off_standard_error(tmp_path, capfd, monkeypatch):
    monkeypatch.delenv("MSGRELAY_LOG", raising=False)
    with pytest.raises(ovexlimits.OpenError):
        ovexlimits.open(tmp_path / "missing.sqlite")
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize("change, error, words", [
    (dict(direction="sideways"), ValueError, "direction must be one of"),
    (dict(direction=1), TypeError, "direction must be a str"),
    (dict(service="fss"), ValueError, "service must be one of"),
    (dict(service=None), TypeError, "service must be a str"),
    (dict(frequency="10950"), TypeError, "frequency must be a number"),
    (dict(frequency=True), TypeError, "frequency must be a number"),
    (dict(frequency=math.nan), ValueError, "frequency must be a finite number"),
    (dict(bandwidth=math.inf), ValueError, "bandwidth must be a finite number"),
    (dict(bandwidth=-1.0), ValueError, "bandwidth cannot be negative"),
    (dict(date="15/01/2024"), ValueError, "ISO date"),
    (dict(date=20240230), ValueError, "yyyymmdd"),
    (dict(date=-20240115), ValueError, "yyyymmdd"),
    (dict(date=2024.0115), TypeError, "date must be"),
    (dict(date=datetime.date(99, 1, 1)), ValueError, "years 100 to 9999"),
    (dict(date="0099-01-01"), ValueError, "years 100 to 9999"),
    (dict(date=990101), ValueError, "years 100 to 9999"),
    (dict(exam=4), ValueError, "exam must be 1, 2 or 3"),
    (dict(exam="2"), TypeError, "exam must be 1, 2 or 3"),
    (dict(selection=1800.0), ValueError, "selection= needs exam="),
    (dict(exam=2, selection="low"), TypeError, "selection must be a number"),
])
def test_bad_extraction_arguments(sample, change, error, words):
    with pytest.raises(error, match=words):
        sample.extract(**dict(REQUEST, **change))


@pytest.mark.parametrize("call, error", [
    (lambda db: db.latitude_limit(90.5), ValueError),
    (lambda db: db.latitude_limit(math.nan), ValueError),
    (lambda db: db.latitude_limit("north"), TypeError),
    (lambda db: db.service_code("ABC"), ValueError),
    (lambda db: db.service_code(""), ValueError),
    (lambda db: db.service_code(b""), ValueError),
    (lambda db: db.service_code("E\0"), ValueError),
    (lambda db: db.service_code("\u20ac"), ValueError),  # € is 3 bytes in UTF-8
    (lambda db: db.service_code("E\u00c9"), ValueError),  # 1 + 2 bytes
    (lambda db: db.service_code("\ud800"), ValueError),  # no UTF-8 form
    (lambda db: db.service_code(12), TypeError),
])
def test_bad_arguments_of_the_other_requests(sample, call, error):
    with pytest.raises(error):
        call(sample)


def test_a_long_class_of_station_is_measured_in_bytes(sample):
    with pytest.raises(ValueError, match=r"1 or 2 bytes long.* is 3 bytes"):
        sample.service_code("\u20ac")


def test_bad_paths(tmp_path):
    with pytest.raises(ValueError, match="NUL"):
        ovexlimits.open(str(tmp_path) + "/a\0b.sqlite")
    with pytest.raises(ValueError, match="empty"):
        ovexlimits.open("")
    with pytest.raises(TypeError):
        ovexlimits.open(42)


def test_paths_as_bytes_and_path_objects(sample_path):
    import pathlib
    for path in (os.fsencode(sample_path), pathlib.Path(sample_path)):
        with ovexlimits.open(path) as db:
            assert db.service_code("EC") == "FSS"
