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

-- The mask query can bound only one end of its frequency overlap test with an
-- index (FREQ_MIN <= upper), so it walks every mask of the service and
-- direction that starts below the requested range. The index therefore carries
-- every other column the query filters on: those entries are tested from the
-- index alone, and only the rows that match are read from the table.
CREATE INDEX RF_OVEX_MASK_SELECTION ON RF_OVEX_MASK
    (LINK_DIRECTION, RR_SERVICE, FREQ_MIN, FREQ_MAX, VALID_FROM, VALID_TO, MASK_ARGMT, MASK_ID);
CREATE INDEX OVEX_TIME_STEPS ON OVEX_TIME (MASK_ID, MASK_STEP);
CREATE INDEX OVEX_SPECIAL_CASES_STEPS ON OVEX_SPECIAL_CASES (MASK_ID, MASK_STEP);
