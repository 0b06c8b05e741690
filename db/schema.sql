/* Parking database: business tables the kiosk reads, the three tables it writes, the key
   generators and the indexes its statements lean on. Dialect 3; every name is quoted and
   case-sensitive. The database itself is created with default character set UTF8. */

create generator "gen_pvlhseis_id";
create generator "gen_grammes_id";

/* Cash registers. */
create table "tameia" (
  "Aa" integer not null primary key,
  "Tameio" varchar(100)
);

/* Document types; "Ariumos" is the number the next document of the type receives. */
create table "eidhpar" (
  "Aa" integer not null primary key,
  "Parastatiko" varchar(100),
  "Tameio" integer,
  "Seira" varchar(5),
  "Ariumos" integer default 1 not null
);

create table "diakanonismos" (
  "Aa" integer not null primary key,
  "Perigrafh" varchar(1000),
  "other_payment_title" varchar(1000),
  "Ejoflhuh" integer,
  "order" smallint,
  "accountingcode" varchar(1000),
  "accountingnumber" varchar(1000),
  "days_notify" integer,
  "tax_payment" smallint
);

create table "monades" (
  "Aa" integer not null primary key,
  "Monades" varchar(255)
);

/* Items and services. A description must fit the 50 characters of a document's comment,
   where check-out copies it. */
create table "apouhkh" (
  "Aa" integer not null primary key,
  "Perigrafh" varchar(50),
  "Shmeivseis" blob sub_type text,
  "Lianikh" double precision default 0,
  "fpaT" double precision default 0,
  "Monada" smallint,
  "Kvdikos" varchar(20),
  "Omada" integer
);
create index "apouhkh_kvdikos" on "apouhkh" ("Kvdikos");
create index "apouhkh_omada" on "apouhkh" ("Omada");

create table "xrhstes" (
  "Aa" integer not null primary key,
  "Onoma" varchar(20),
  "Kvdikos" varchar(20)
);

create table "pelates" (
  "Aa" integer not null primary key,
  "Kvdikos" varchar(20),
  "Epvnymia" varchar(100),
  "Afm" varchar(12),
  "Thlefvno" varchar(30)
);
create index "pelates_kvdikos" on "pelates" ("Kvdikos");

create table "oxhmata" (
  "Aa" integer not null primary key,
  "Pinakida" varchar(20),
  "Idiokthths" integer,
  "Perigrafh" varchar(50)
);
create index "oxhmata_pinakida" on "oxhmata" ("Pinakida");

/* Documents: entry tickets, sales, cancellations, subscriptions. */
create table "pvlhseis" (
  "Aa" integer not null primary key,
  "Seira" varchar(5),
  "Ariumospar" integer,
  "Hmeromhnia" timestamp,
  "Parastatiko" smallint,
  "Kvdikospelath" integer,
  "Plhrvmh" smallint,
  "Sxetika" varchar(50),
  "Vra" time,
  "Pinakida" varchar(20),
  "Paradosh" integer,
  "Tropos" smallint,
  "Skopos" smallint,
  "Sxolio" varchar(50),
  "Apostolh" varchar(25),
  "Fortvsh" varchar(25),
  "Xrhsths" smallint,
  "Sxetiko" integer,
  "ypografh" varchar(100),
  "synolofpa_" double precision,
  "synolonpe_" double precision,
  "synolo_" double precision,
  "synoloposothtas_" double precision,
  "ogkos_syn" double precision,
  "embado_syn" double precision,
  "baros_syn" double precision,
  "ajia_syn" double precision,
  "synolikopososto" double precision
);
/* Open stays (type, related document null), plate look-ups, and the documents a sale closed. */
create index "pvlhseis_open" on "pvlhseis" ("Parastatiko", "Sxetiko");
/* Every change of a document tells the programs listening for it at commit, so a page that
   finds nothing new asks the database nothing. db/upgrade/pvlhseis_changed.sql adds the same
   trigger to a database made before it. */
set term ^ ;
create trigger "pvlhseis_changed" for "pvlhseis" active after insert or update or delete position 0 as
begin
  post_event 'pvlhseis_changed';
end^
set term ; ^
create index "pvlhseis_pinakida" on "pvlhseis" ("Pinakida");
create index "pvlhseis_sxetiko" on "pvlhseis" ("Sxetiko");
create descending index "pvlhseis_hmeromhnia" on "pvlhseis" ("Hmeromhnia");

create table "grammes" (
  "Aa" integer not null primary key,
  "Aapar" integer not null,
  "Eidos" integer,
  "Monada" smallint,
  "Posothta" double precision,
  "Timh" double precision,
  "Ekptvsh" double precision,
  "PerigrafhEidoys" varchar(100),
  "KvdikosEidoys" varchar(20),
  "order" integer,
  "fpa_" double precision,
  "monada_" varchar(20),
  constraint "grammes_pvlhseis" foreign key ("Aapar") references "pvlhseis" ("Aa")
);

/* Stay records: one per sale line, keyed by the line. */
create table "kinhseis" (
  "Grammh" integer,
  "Uesh" varchar(1000),
  "Sxetiko" integer,
  "Baros" double precision,
  "Embado" double precision,
  "Ogkos" double precision,
  "Merida" varchar(20),
  "Stixos" varchar(20),
  "Ajia" double precision,
  "Y" double precision,
  "P" double precision,
  "B" double precision,
  "aapar" integer,
  "Enarjh" timestamp,
  "Lhjh" timestamp,
  "monada" smallint,
  "posothta" double precision,
  "measureunit" smallint,
  "quantity" double precision,
  constraint "kinhseis_grammes" foreign key ("Grammh") references "grammes" ("Aa")
);
create index "kinhseis_aapar" on "kinhseis" ("aapar");

/* The price analysis each sale and cancellation printed, keyed by the document, so a receipt
   printed again says the same. Added by the kiosk to a database that lacks it; no foreign key,
   so removing a document elsewhere is never stopped by it. */
create table "price_analyses" (
  "aapar" integer not null primary key,
  "analysis" blob sub_type text
);

/* Plate reads of the installation's cameras: when a read arrived, from which camera and gate, the
   plate as read and how sure the camera was, the picture kept on disk (cleared once the picture's
   retention removes it), the plate the attendant confirmed and the document (pvlhseis.Aa) it led
   to. Written by the kiosk as reads arrive; no foreign key, so removing a document elsewhere is
   never stopped by it. db/upgrade/camera_reads.sql adds it to a database made before it. */
create table "camera_reads" (
  "id" integer generated by default as identity primary key,
  "read_at" timestamp not null,
  "camera" varchar(100) not null,
  "gate" varchar(100),
  "direction" varchar(3),
  "plate_read" varchar(40),
  "confidence" double precision,
  "reads" integer default 1 not null,
  "picture" varchar(1000),
  "plate_confirmed" varchar(100),
  "document" integer
);
create index "camera_reads_read_at" on "camera_reads" ("read_at");

commit;
