/* Upgrade of a parking database made before documents posted their change: adds the trigger
   that db/schema.sql now makes. Additive and safe to run again: no table or column changes.
   scripts/upgrade-db.sh runs it. */
set term ^ ;
create or alter trigger "pvlhseis_changed" for "pvlhseis" active after insert or update or delete position 0 as
begin
  post_event 'pvlhseis_changed';
end^
set term ; ^
commit;
