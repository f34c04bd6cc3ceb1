-- Tables of the sample limits database, in the form the library reads:
-- typed columns, dates as 'YYYY-MM-DD' text in columns declared DATE, and the
-- indexes that the mask and step queries use.

CREATE TABLE RF_OVEX_MASK (
    RULE_ID        INTEGER,
    RR_REFERENCE   TEXT,
    RULE_TYPE      TEXT,
    VALID_FROM     DATE,
    VALID_TO       DATE,
    MASK_ID        INTEGER,
    MASK_ARGMT     INTEGER,
    FREQ_MIN       REAL,
    FREQ_MAX       REAL,
    RR_REGION      TEXT,
    RR_SERVICE     TEXT,
    LINK_DIRECTION TEXT,
    RF_DIAM        REAL,
    RF_BAND_WDTH   REAL,
    RF_PATTERN     TEXT,
    RF_PATTERN_RR  TEXT
);

CREATE TABLE OVEX_TIME (
    MASK_ID      INTEGER,
    MASK_STEP    INTEGER,
    OVEX         REAL,
    TIME_PERCENT REAL
);

CREATE TABLE OVEX_SPECIAL_CASES (
    MASK_ID            INTEGER,
    MASK_STEP          INTEGER,
    OVEX               REAL,
    TIME_PERCENT       REAL,
    ADJUST_FACT        REAL,
    RF_BEAM_WDTH       REAL,
    RF_DIAM            REAL,
    ES_LONG_MIN        REAL,
    ES_LONG_MAX        REAL,
    ES_LAT_MIN         REAL,
    ES_LAT_MAX         REAL,
    ES_MIN_GAIN        REAL,
    ES_MIN_ELEV        REAL,
    GSO_BSS_LONG       REAL,
    GSO_MAX_INCLIN     REAL,
    NGSO_MIN_ALT       REAL,
    NGSO_MAX_ALT       REAL,
    ES_G2T_MIN         REAL,
    ES_EMI_BDWIDTH_MIN REAL
);

CREATE TABLE RF_SERVICE_CLASS (
    GENERIC_SERVICE       TEXT,
    SPACE_STATION_CLASS   TEXT,
    BASE_TRANSMIT_CLASS   TEXT,
    ROAMING_RECEIVE_CLASS TEXT
);

-- The mask query's overlap test (FREQ_MIN <= upper AND FREQ_MAX >= lower) can
-- be bounded by an index on one end only, and most masks that overlap a range
-- have expired. The index is therefore led by VALID_TO after the service and
-- direction: SQLite walks the masks still valid on the day (VALID_TO >= day)
-- and those without an end whose FREQ_MIN lies below the range, each tested
-- from the index alone, and reads only the rows that match from the table.
-- Measured on 10^5 masks: 7,839 index entries instead of 10,376 with FREQ_MIN
-- leading, the extraction in 0.73 of the instructions.
CREATE INDEX RF_OVEX_MASK_SELECTION ON RF_OVEX_MASK
    (LINK_DIRECTION, RR_SERVICE, VALID_TO, FREQ_MIN, FREQ_MAX, VALID_FROM, MASK_ARGMT, MASK_ID);
CREATE INDEX OVEX_TIME_STEPS ON OVEX_TIME (MASK_ID, MASK_STEP);
CREATE INDEX OVEX_SPECIAL_CASES_STEPS ON OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP);
