"""The four requests on the sample database answer as the tables in
data/sample-limits say (the same figures the tool's and library's tests use)."""

import datetime

import pytest

import ovexlimits

README_REQUEST = dict(direction="down", service="FSS", frequency=10950.0, bandwidth=36e6,
                      date=datetime.date(2024, 1, 15))
README_MASKS = [1, 2, 3, 4, 71, 72, 75, 82, 150, 151]


def mask_ids(masks):
    return [m.mask_id for m in masks]


def test_extraction_gives_the_masks_and_steps_of_the_tables(sample):
    masks = sample.extract(**README_REQUEST)
    assert mask_ids(masks) == README_MASKS

    first = masks[0]  # RF_OVEX_MASK row of mask 1, OVEX_TIME rows of mask 1
    assert first.rr_reference == "47 CFR 25.208 Table 1G"
    assert first.rule_type == "single entry"
    assert (first.valid_from, first.valid_to) == (None, None)
    assert (first.mask_argmt, first.freq_min, first.freq_max) == (0, 10700.0, 11700.0)
    assert (first.rr_region, first.rr_service, first.link_direction) == ("123", "FSS", "down")
    assert first.rf_diam == pytest.approx(0.6)  # 60 cm scaled to metres
    assert (first.rf_band_wdth, first.rf_pattern, first.rf_pattern_rr) == (40.0, "S.1428", "S.1428")
    assert [(s.ovex_value, s.time_percent) for s in first.steps] == [
        (-175.4, 0.0), (-174.0, 90.0), (-170.8, 99.0), (-165.3, 99.73), (-160.4, 99.991),
        (-160.0, 99.997), (-160.0, 100.0)]
    # A step by percentage of time carries nothing else.
    assert set(first.steps[0][2:]) == {None}

    dated = masks[7]  # mask 82: valid from 2005-12-31, special cases by diameter and inclination
    assert (dated.mask_id, dated.mask_argmt) == (82, 2)
    assert dated.valid_from == datetime.date(2005, 12, 31)
    assert dated.valid_to is None
    assert dated.rf_diam is None  # NULL RF_DIAM: the marker, not scaled
    assert len(dated.steps) == 8
    step = dated.steps[0]
    assert (step.ovex_value, step.time_percent, step.rf_diam, step.gso_max_inclin) == \
        (-161.25, 100.0, 300.0, 2.5)
    assert step.adjust_fact is None and step.es_lat_min is None

    trigger = masks[8]  # mask 150: no pattern texts
    assert (trigger.rf_pattern, trigger.rf_pattern_rr) == (None, None)


@pytest.mark.parametrize("date", [datetime.date(2024, 1, 15), "2024-01-15", 20240115,
                                  datetime.datetime(2024, 1, 15, 23, 59)])
def test_the_day_in_each_accepted_form(sample, date):
    assert mask_ids(sample.extract(**dict(README_REQUEST, date=date))) == README_MASKS


def test_the_day_decides_between_two_dated_masks(sample):
    masks = sample.extract(**dict(README_REQUEST, date="2005-12-30"))
    assert [i for i in mask_ids(masks) if i in (81, 82)] == [81]
    assert masks[mask_ids(masks).index(81)].valid_to == datetime.date(2005, 12, 30)


@pytest.mark.parametrize("exam, selection, expected", [
    (2, 1800, [150]),
    (2, 2500, [150]),
    (2, 2500.5, [151]),
    (2, None, [150, 151]),
    (1, 2500.5, [1, 2, 3, 4, 71, 72, 75, 82]),
])
def test_extraction_by_examination(sample, exam, selection, expected):
    masks = sample.extract(**README_REQUEST, exam=exam, selection=selection)
    assert mask_ids(masks) == expected


def test_nothing_found_is_an_empty_list(sample):
    assert sample.extract(**dict(README_REQUEST, frequency=5000.0, bandwidth=1e6)) == []
    assert sample.extract(**dict(README_REQUEST, direction="is", service="BSS")) == []


@pytest.mark.parametrize("latitude, limit", [
    (45, -160.0), (60.0, -162.125), (-60, -162.125), (0, -160.0), (90, -165.3)])
def test_latitude_limit(sample, latitude, limit):
    assert sample.latitude_limit(latitude) == pytest.approx(limit)


def test_latitude_without_a_band_is_none(make_database):
    path = make_database(
        "CREATE TABLE OVEX_SPECIAL_CASES (MASK_ID INTEGER, MASK_STEP INTEGER, OVEX REAL,"
        " TIME_PERCENT REAL, ADJUST_FACT REAL, ES_LAT_MIN REAL, ES_LAT_MAX REAL);"
        "INSERT INTO OVEX_SPECIAL_CASES VALUES (75, 1, -160, 100, 0, 40, 50);")
    with ovexlimits.open(path) as db:
        assert db.latitude_limit(45) == -160.0
        assert db.latitude_limit(30) is None


@pytest.mark.parametrize("station_class, service", [
    ("EC", "FSS"), ("tc", "FSS"), ("eb", "BSS"), ("EV", "BSS"), ("ZZ", None)])
def test_service_code(sample, station_class, service):
    assert sample.service_code(station_class) == service


def test_service_code_of_a_class_that_is_not_ascii(make_database):
    # "É" takes the record's two bytes in UTF-8; "É" in Latin-1 is one byte.
    path = make_database(
        "CREATE TABLE RF_SERVICE_CLASS (GENERIC_SERVICE TEXT, SPACE_STATION_CLASS TEXT,"
        " BASE_TRANSMIT_CLASS TEXT, ROAMING_RECEIVE_CLASS TEXT);"
        "INSERT INTO RF_SERVICE_CLASS VALUES ('BSS', 'É', NULL, NULL);"
        "INSERT INTO RF_SERVICE_CLASS VALUES ('FSS', CAST(X'C9' AS TEXT), NULL, NULL);")
    with ovexlimits.open(path) as db:
        assert db.service_code("É") == "BSS"
        assert db.service_code("É".encode()) == "BSS"
        assert db.service_code(b"\xc9") == "FSS"
        assert db.service_code(b"ec") is None


def test_records_are_plain_immutable_values(sample):
    first, again = sample.extract(**README_REQUEST), sample.extract(**README_REQUEST)
    assert first == again
    mask = first[0]
    assert repr(mask).startswith("Mask(rr_reference='47 CFR 25.208 Table 1G'")
    assert "Step(ovex_value=-175.4, time_percent=0.0" in repr(mask)
    with pytest.raises(AttributeError):
        mask.mask_id = 5
    assert mask._replace(mask_id=5) != mask


def test_a_text_that_is_not_utf8_arrives_with_replacement_characters(sample_path, tmp_path):
    import shutil
    import sqlite3
    path = tmp_path / "latin1.sqlite"
    shutil.copy(sample_path, path)
    with sqlite3.connect(path) as db:
        db.execute("UPDATE RF_OVEX_MASK SET RR_REFERENCE = CAST(X'52E966' AS TEXT) "
                   "WHERE MASK_ID = 1")
    with ovexlimits.open(path) as db:
        masks = db.extract(**README_REQUEST)
        assert masks[mask_ids(masks).index(1)].rr_reference == "R\ufffdf"


def test_context_closes_and_a_closed_database_says_so(sample_path):
    with ovexlimits.open(sample_path) as db:
        assert not db.closed
    assert db.closed
    db.close()  # again: nothing
    for request in (lambda: db.extract(**README_REQUEST), lambda: db.latitude_limit(10),
                    lambda: db.service_code("EC")):
        with pytest.raises(ovexlimits.ProgrammingError, match="closed database"):
            request()
