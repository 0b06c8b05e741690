/* Demo business data: a small car park in Piraeus with one gate register. Dates of the
   subscriptions and of the car already parked are relative to the day the database is made,
   so the valid subscription stays valid and the expired one stays expired. */

insert into "tameia" ("Aa", "Tameio") values (1, 'Ταμείο πύλης');

/* Document types with their series and counters (the number the next document receives). */
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (94, 'Απόδειξη εισόδου στάθμευσης', 1, 'ΕΙΣ', 2);
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (95, 'Απόδειξη λιανικής πώλησης', 1, 'ΑΛΠ', 1);
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (96, 'Απόδειξη παροχής υπηρεσιών', 1, 'ΑΠΥ', 1);
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (97, 'Μηδενική απόδειξη εξόδου', 1, 'ΜΗΔ', 1);
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (91, 'Ακυρωτικό παραστατικό', 1, 'ΑΚΥ', 1);
insert into "eidhpar" ("Aa", "Parastatiko", "Tameio", "Seira", "Ariumos") values (122, 'Συνδρομή στάθμευσης', 1, 'ΣΥΝ', 3);

/* Payment methods: cash and card are offered; credit is kept for the office (order -1). */
insert into "diakanonismos" ("Aa", "Perigrafh", "order", "tax_payment") values (1, 'Μετρητά', 1, 3);
insert into "diakanonismos" ("Aa", "Perigrafh", "order", "tax_payment") values (4, 'Κάρτα', 2, 7);
insert into "diakanonismos" ("Aa", "Perigrafh", "order", "tax_payment") values (2, 'Επί πιστώσει', -1, 5);

insert into "monades" ("Aa", "Monades") values (1, 'Ώρες');
insert into "monades" ("Aa", "Monades") values (2, 'Τεμάχια');

/* The entry item (productcode PARK-IN) and the subscription item live outside the parking
   group 67, so they are never offered at the gate. */
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (1, 'Είσοδος στάθμευσης', null, 0, 24, 1, 'PARK-IN', 66);
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (2, 'Μηνιαία συνδρομή', null, 80, 24, 2, 'PARK-SUB', 68);

/* Parking services (group 67). Tariff lines: maximum minutes|price|from|to|weekdays|once price.
   Each time-priced service covers every stay up to a month, and a longer stay never costs less:
   the office page's tariff check shows nothing for them. */
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (10, 'Πλύσιμο και στάθμευση', null, 10, 24, 2, 'PARK-WASH', 67);
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (11, 'Ωριαία στάθμευση',
'60|2|||
180|4|||
1440|8|||
4320|20|||
10080|45|||
46080|150|||', 0, 24, 1, 'PARK-HOUR', 67);
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (12, 'Στάθμευση ημέρας και νύχτας',
'1440|6|08:00|19:59|23456|
1440|5|08:00|19:59|17|
1440|4|20:00|07:59|1234567|', 0, 24, 1, 'PARK-DAYNIGHT', 67);
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (13, 'Νυχτερινή στάθμευση',
'1440|5|20:00|07:59|1234567|3
1440|8|08:00|19:59|1234567|', 0, 24, 1, 'PARK-NIGHT', 67);
insert into "apouhkh" ("Aa", "Perigrafh", "Shmeivseis", "Lianikh", "fpaT", "Monada", "Kvdikos", "Omada") values (14, 'Στάθμευση 24ώρου',
'1440|15||||
4320|40||||
10080|90||||
46080|300||||', 0, 24, 1, 'PARK-24H', 67);

/* Users of the gate: their code is what they type at login. */
insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (1, 'Μαρία', '1234');
insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (2, 'Νίκος', '5678');
insert into "xrhstes" ("Aa", "Onoma", "Kvdikos") values (3, 'Ελένη', '2468');

/* Customers: the walk-in customer (customercode 00001) and two account holders. */
insert into "pelates" ("Aa", "Kvdikos", "Epvnymia", "Afm", "Thlefvno") values (1, '00001', 'Πελάτης λιανικής', null, null);
insert into "pelates" ("Aa", "Kvdikos", "Epvnymia", "Afm", "Thlefvno") values (2, '00101', 'Παπαδόπουλος Γεώργιος', '045678912', '2104123456');
insert into "pelates" ("Aa", "Kvdikos", "Epvnymia", "Afm", "Thlefvno") values (3, '00102', 'Ναυτιλιακή Αιγαίου Α.Ε.', '099887766', '2104987654');

insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths", "Perigrafh") values (1, 'IKY1234', 2, 'Toyota Yaris λευκό');
insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths", "Perigrafh") values (2, 'ZHK4567', 3, 'Skoda Octavia μαύρο');
insert into "oxhmata" ("Aa", "Pinakida", "Idiokthths", "Perigrafh") values (3, 'NAB1010', 3, 'Ford Transit');

/* Subscriptions: IKY1234 holds a valid one, ZHK4567 one that ran out last month. */
insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Kvdikospelath", "Plhrvmh", "Pinakida", "Xrhsths",
  "synolofpa_", "synolonpe_", "synolo_", "synoloposothtas_", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn", "synolikopososto")
  values (1, 'ΣΥΝ', 1, dateadd(-20 day to cast('today' as timestamp)), 122, 2, 1, 'IKY1234', 1, 80, 80, 99.2, 1, 0, 0, 0, 0, 0);
insert into "grammes" ("Aa", "Aapar", "Eidos", "Monada", "Posothta", "Timh", "Ekptvsh", "PerigrafhEidoys", "KvdikosEidoys", "fpa_", "monada_")
  values (1, 1, 2, 2, 1, 80, 0, 'Μηνιαία συνδρομή', 'PARK-SUB', 24, 'Τεμάχια');
insert into "kinhseis" ("Grammh", "aapar", "Enarjh", "Lhjh")
  values (1, 1, dateadd(-20 day to cast('today' as timestamp)), dateadd(1 year to cast('today' as timestamp)));

insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Kvdikospelath", "Plhrvmh", "Pinakida", "Xrhsths",
  "synolofpa_", "synolonpe_", "synolo_", "synoloposothtas_", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn", "synolikopososto")
  values (2, 'ΣΥΝ', 2, dateadd(-60 day to cast('today' as timestamp)), 122, 3, 4, 'ZHK4567', 2, 80, 80, 99.2, 1, 0, 0, 0, 0, 0);
insert into "grammes" ("Aa", "Aapar", "Eidos", "Monada", "Posothta", "Timh", "Ekptvsh", "PerigrafhEidoys", "KvdikosEidoys", "fpa_", "monada_")
  values (2, 2, 2, 2, 1, 80, 0, 'Μηνιαία συνδρομή', 'PARK-SUB', 24, 'Τεμάχια');
insert into "kinhseis" ("Grammh", "aapar", "Enarjh", "Lhjh")
  values (2, 2, dateadd(-60 day to cast('today' as timestamp)), dateadd(-30 day to cast('today' as timestamp)));

/* One car already parked since two hours before the database was made, at position A12. */
insert into "pvlhseis" ("Aa", "Seira", "Ariumospar", "Hmeromhnia", "Parastatiko", "Kvdikospelath", "Plhrvmh", "Sxetika", "Pinakida", "Xrhsths",
  "synolofpa_", "synolonpe_", "synolo_", "synoloposothtas_", "ogkos_syn", "embado_syn", "baros_syn", "ajia_syn", "synolikopososto")
  values (3, 'ΕΙΣ', 1, dateadd(-120 minute to cast('now' as timestamp)), 94, 1, 1, 'A12', 'NAB1010', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
insert into "grammes" ("Aa", "Aapar", "Eidos", "Monada", "Posothta", "Timh", "Ekptvsh", "PerigrafhEidoys", "KvdikosEidoys", "fpa_", "monada_")
  values (3, 3, 1, 1, 0, 0, 0, 'Είσοδος στάθμευσης', 'PARK-IN', 24, 'Ώρες');

set generator "gen_pvlhseis_id" to 3;
set generator "gen_grammes_id" to 3;

commit;
